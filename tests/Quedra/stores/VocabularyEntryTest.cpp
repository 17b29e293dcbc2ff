// Reading a vocabulary list says which entry and which member are at fault, in the list's
// own words, so that a hand-written file can be put right.
#include <gtest/gtest.h>

#include "Quedra/stores/VocabularyEntry.hpp"
#include "Quedra/stores/VocabularyListError.hpp"

namespace quedra {
namespace {

// A member without its braces, so that a case can wrap it in an object that leaves out or spoils
// one other member.
constexpr const char* kId = R"("id":"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6")";

TEST(VocabularyEntryTest, AListThatDoesNotReadNamesTheEntryAndTheMember) {
  const std::string good = std::string("{") + kId + R"(,"source":"a","replacement":"b"})";
  struct Case {
    std::string bytes;
    VocabularyListError::Kind kind;
    std::string message;
  };
  // Entries are counted from 1, so two good entries before a bad one give "entry 3". That case
  // also repeats an id and a source, and the message is still about the missing member, not the
  // repetition.
  const Case cases[] = {
      {"not json", VocabularyListError::Kind::notJson, "not valid JSON"},
      {R"({"source":"a","replacement":"b"})", VocabularyListError::Kind::notAnArray,
       "not a JSON array of entries"},
      {R"([{"source":"quedra","replacement":"Quedra"}])", VocabularyListError::Kind::badEntry,
       R"(entry 1: missing member "id")"},
      {"[" + good + R"(,{"id":"not a uuid","source":"a","replacement":"b"}])",
       VocabularyListError::Kind::badEntry, R"(entry 2: member "id" is not a UUID)"},
      {"[" + good + "," + good + ",{" + kId + R"(,"replacement":"b"}])", VocabularyListError::Kind::badEntry,
       R"(entry 3: missing member "source")"},
      {std::string("[{") + kId + R"(,"source":"a"}])", VocabularyListError::Kind::badEntry,
       R"(entry 1: missing member "replacement")"},
      {std::string("[{") + kId + R"(,"source":"a","replacement":7}])", VocabularyListError::Kind::badEntry,
       R"(entry 1: member "replacement" is not a string)"},
      {R"(["quedra"])", VocabularyListError::Kind::badEntry, "entry 1: not a JSON object"},
  };
  for (const auto& c : cases) {
    try {
      VocabularyEntry::readList(c.bytes);
      // Reached when nothing was thrown. The failure is recorded without ending the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "read: " << c.bytes;
    } catch (const VocabularyListError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.bytes;
      EXPECT_EQ(std::string(error.what()), c.message) << c.bytes;
    }
    // The same bytes through decodeList give an empty result instead of an exception, and the
    // reason is lost.
    EXPECT_FALSE(VocabularyEntry::decodeList(c.bytes)) << c.bytes;
  }
  // The good entry reads on its own, so the refusals above come from what each case changed.
  EXPECT_EQ(VocabularyEntry::readList("[" + good + "]").size(), 1u);
}

}  // namespace
}  // namespace quedra
