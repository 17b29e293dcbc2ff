/*
 * Tests how the tokenizer parses vocabulary keys, turns ids into text and refuses malformed files.
 * The vocabularies are written to a temporary folder and read back through the constructor, which
 * does the loading and throws StreamingAsrError when it fails. A key that is no decimal id is
 * tolerated, but a value that is no string rejects the whole file.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// The whole key has to be a number that fits in 64 bits. Both ends of the range are accepted,
// while twenty nines overflow and give nullopt instead of a clamped id.
TEST(TokenizerTest, ReadsDecimalIdsOnlyAndKeepsTheOtherKeysOutOfTheTable) {
  const struct {
    const char* key;
    std::optional<std::int64_t> id;
  } cases[] = {
      {"0", 0},
      {"-3", -3},
      {"+5", 5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"", {}},
      {"1.0", {}},
      {"0x10", {}},
      {"99999999999999999999", {}},
      {"+", {}},
      {"+-5", {}},
      {" 5", {}},
      {"x", {}},
  };
  for (const auto& row : cases) EXPECT_EQ(Tokenizer::parseId(row.key), row.id) << row.key;
}

TEST(TokenizerTest, DecodesKnownPiecesWithWordMarksAsSpacesTrimmingOnlySpacesAndTabs) {
  const TemporaryDirectory directory;
  writeFile(directory / "vocab.json",
            R"({"0": "\u2581a", "1": "b", "x": "c", "2": "\u2581", "3": "\n", "4": "\t"})");
  const Tokenizer tokenizer(directory / "vocab.json");
  // The key "x" counts as an entry but has no id, so six entries leave five in the table and its
  // piece cannot be reached by decoding.
  EXPECT_EQ(tokenizer.entryCount(), 6u);
  EXPECT_EQ(tokenizer.vocabulary().size(), 5u);
  const struct {
    std::vector<std::int64_t> ids;
    std::string text;
  } cases[] = {
      {{0, 1, 9}, "ab"},       // an unknown id is skipped, the leading mark trimmed
      {{}, ""},                //
      {{2, 2}, ""},            // marks alone trim to nothing
      {{0, 2, 2, 1}, "a  b"},  // inner runs stay
      {{3, 0, 3}, "\n a\n"},   // line breaks are not trimmed
      {{4, 0, 4, 2}, "a"},     // tabs are
  };
  // Pieces are joined first and trimmed once at the ends. Ids 3, 0, 3 keep the space before "a",
  // because the line break in front of it stops the trimming.
  for (const auto& row : cases) EXPECT_EQ(tokenizer.decode(row.ids), row.text);
  EXPECT_EQ(tokenizer.piece(1), "b");
  EXPECT_EQ(tokenizer.rawToken(7), std::nullopt);
}

TEST(TokenizerTest, RefusesFilesThatAreNotAnObjectOfStrings) {
  const TemporaryDirectory directory;
  const struct {
    const char* contents;
    StreamingAsrError::Kind kind;
  } cases[] = {
      {"{", StreamingAsrError::Kind::invalidVocabulary},
      {R"(["a"])", StreamingAsrError::Kind::invalidVocabulary},
      {R"({"0": "a", "1": 2})", StreamingAsrError::Kind::invalidVocabulary},
      {R"({"0": null})", StreamingAsrError::Kind::invalidVocabulary},
  };
  for (const auto& row : cases) {
    writeFile(directory / "vocab.json", row.contents);
    // Caught by hand so that the kind can be checked as well as the message, which has to name the
    // file.
    try {
      Tokenizer tokenizer(directory / "vocab.json");
      ADD_FAILURE() << row.contents;
    } catch (const StreamingAsrError& error) {
      EXPECT_EQ(error.kind(), row.kind) << row.contents;
      EXPECT_NE(std::string(error.what()).find("vocab.json"), std::string::npos);
    }
  }
  EXPECT_THROW(Tokenizer(directory / "missing.json"), StreamingAsrError);
}

}  // namespace
}  // namespace rivulet
