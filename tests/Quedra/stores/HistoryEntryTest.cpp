/*
 * Checks the one-line JSON form of a history entry in both directions. A sample entry with awkward
 * characters must come back equal after encoding and decoding. Encoding throws for values JSON
 * cannot hold, whereas decoding answers with no entry for a line it cannot accept. Together the
 * cases mark the border between what is tolerated, such as unknown keys, and what is refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Quedra/core/Error.hpp"
#include "Quedra/stores/HistoryEntry.hpp"

namespace quedra {
namespace {

constexpr const char* kId = "0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6";

HistoryEntry sampleEntry() {
  HistoryEntry entry;
  entry.id = *platform::Uuid::parse(kId);
  // Holds what JSON has to escape (line feed, quotes, tab, backslash, a control character) beside
  // a two-byte UTF-8 letter that needs no escape.
  entry.text = "line one\nline \"two\"\t\\ caf\xC3\xA9 \x01";
  entry.date = platform::Date{796000000.123456789};
  entry.app = DestinationApp{"org.example.Notes", "Notes"};
  entry.wordCount = 5;
  entry.recordingDuration = 2.75;
  entry.model = "parakeet-tdt-0.6b-v3";
  return entry;
}

TEST(HistoryEntryTest, EncodesOneLineThatDecodesToTheSameEntry) {
  const auto entry = sampleEntry();
  const auto line = entry.encode();
  // History files separate records by line feeds, so a raw one inside an encoded entry would split
  // it into two broken lines.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("\"id\":\"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6\""), std::string::npos);
  EXPECT_NE(line.find("caf\xC3\xA9"), std::string::npos);  // UTF-8 as is, not escaped
  EXPECT_EQ(HistoryEntry::decode(line), entry);

  auto withoutApp = entry;
  withoutApp.app.reset();
  // An entry without an app leaves the key out altogether instead of writing null; decoding
  // accepts either form.
  EXPECT_EQ(withoutApp.encode().find("\"app\""), std::string::npos);
  EXPECT_EQ(HistoryEntry::decode(withoutApp.encode()), withoutApp);
}

TEST(HistoryEntryTest, ValuesJsonCannotHoldAreNotEncoded) {
  auto badText = sampleEntry();
  // Each of the three copies spoils one field of a good entry: a byte that is not UTF-8, a date
  // that is not a number, an infinite duration.
  badText.text = "bad \xff byte";
  auto badDate = sampleEntry();
  badDate.date = platform::Date{std::numeric_limits<double>::quiet_NaN()};
  auto badDuration = sampleEntry();
  badDuration.recordingDuration = std::numeric_limits<double>::infinity();
  for (const auto& entry : {badText, badDate, badDuration}) EXPECT_THROW(entry.encode(), Error);
}

TEST(HistoryEntryTest, DecodesTolerantlyWhereTheFormatAllows) {
  const std::string base = R"("text":"t","date":10,"wordCount":1,"recordingDuration":0.5,"model":"m")";
  const auto lowerCaseId =
      HistoryEntry::decode(R"({"id":"0f8a3d4e-1b2c-4d5e-8f90-a1b2c3d4e5f6",)" + base + "}");
  ASSERT_TRUE(lowerCaseId);
  // The identifier was given in lower case but prints in upper case, so the two spellings name the
  // same entry.
  EXPECT_EQ(lowerCaseId->id.string(), kId);
  EXPECT_EQ(lowerCaseId->date.secondsSinceReferenceDate, 10.0);

  const auto nullApp =
      HistoryEntry::decode(R"({"id":")" + std::string(kId) + R"(","app":null,"extra":[1],)" + base + "}");
  ASSERT_TRUE(nullApp);
  EXPECT_FALSE(nullApp->app);
}

TEST(HistoryEntryTest, RejectsLinesThatAreNotWholeEntries) {
  const std::string id = std::string(R"("id":")") + kId + "\"";
  const std::string rest = R"("text":"t","date":10,"wordCount":1,"recordingDuration":0.5,"model":"m")";
  // Nearly all of these are a valid entry with one thing wrong, so a line that decodes points to
  // the check that was lost. A wrong type is not converted: true is no date and 1.5 is no word
  // count.
  const std::vector<std::string> lines = {
      "",
      "[1,2]",
      "{" + id + "," + rest,  // torn: no closing brace
      "{" + rest + "}",       // no id
      R"({"id":"not-a-uuid",)" + rest + "}",
      "{" + id + R"(,"text":"t","date":10,"wordCount":1,"recordingDuration":0.5})",  // no model
      "{" + id + R"(,"text":7,"date":10,"wordCount":1,"recordingDuration":0.5,"model":"m"})",
      "{" + id + R"(,"text":"t","date":"now","wordCount":1,"recordingDuration":0.5,"model":"m"})",
      "{" + id + R"(,"text":"t","date":true,"wordCount":1,"recordingDuration":0.5,"model":"m"})",
      "{" + id + R"(,"text":"t","date":10,"wordCount":1.5,"recordingDuration":0.5,"model":"m"})",
      "{" + id + R"(,"app":{"bundleIdentifier":"a"},)" + rest + "}",  // app without name
      "{" + id + R"(,"app":"a",)" + rest + "}",
      "{" + id + R"(,"text":"bad \xff","date":10,"wordCount":1,"recordingDuration":0.5,"model":"m"})",
  };
  for (const auto& line : lines) EXPECT_FALSE(HistoryEntry::decode(line)) << line;
}

}  // namespace
}  // namespace quedra
