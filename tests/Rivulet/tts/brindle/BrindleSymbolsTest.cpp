// The Brindle symbol table, variants and messages.
#include <gtest/gtest.h>

#include <set>

#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleSymbols.hpp"

namespace rivulet {
namespace {

TEST(BrindleSymbolsTest, ScalarsMapToTheirPositionsWithTheApostropheAtItsLaterPlace) {
  EXPECT_EQ(BrindleSymbols::symbols().size(), 178u);
  // The set drops repeats, so 178 positions holding 177 different scalars mean that one scalar
  // appears twice. The lookup has to pick one place for it: the apostrophe answers 176.
  EXPECT_EQ(std::set<char32_t>(BrindleSymbols::symbols().begin(), BrindleSymbols::symbols().end()).size(),
            177u);
  struct Row {
    char32_t scalar;
    std::int32_t id;
  };
  // Scalars outside the table give -1, as the digit and the tab do.
  const Row rows[] = {{U'_', 0},   {U';', 1},  {U' ', 16},  {U'A', 17},   {U'a', 43},
                      {U'z', 68},  {U'ɑ', 69}, {U'ˈ', 156}, {U'\'', 176}, {U'\u0329', 175},
                      {U'ᵻ', 177}, {U'1', -1}, {U'\t', -1}};
  for (const auto& row : rows)
    EXPECT_EQ(BrindleSymbols::idOf(row.scalar), row.id) << static_cast<int>(row.scalar);
}

TEST(BrindleSymbolsTest, SequencesKeepKnownScalarsAndIntersperseFramesThemWithPads) {
  struct Row {
    std::string phonemes;
    std::vector<std::int32_t> ids;
  };
  // Unknown scalars are left out without a gap, so "a1\tb" equals "ab". Text is read by scalar,
  // not by visible character: n with a combining mark below gives two ids, 56 and 175.
  const Row rows[] = {
      {"ab", {43, 44}}, {"a1\tb", {43, 44}}, {"'", {176}}, {"n\u0329", {56, 175}}, {"123", {}}};
  for (const auto& row : rows) EXPECT_EQ(BrindleSymbols::sequence(row.phonemes), row.ids) << row.phonemes;
  // n ids become 2n + 1, so an empty sequence still yields one pad.
  EXPECT_EQ(BrindleSymbols::intersperse({}), std::vector<std::int32_t>{0});
  EXPECT_EQ(BrindleSymbols::intersperse({5, 7}), (std::vector<std::int32_t>{0, 5, 0, 7, 0}));
}

TEST(BrindleSymbolsTest, VariantsAreExactNamesWithTheirOwnFoldersAndChannels) {
  EXPECT_EQ(BrindleVariants::fromRawValue("micro"), BrindleVariant::micro);
  EXPECT_EQ(BrindleVariants::fromRawValue("nano"), BrindleVariant::nano);
  // Names are matched with their case, and an unknown one gives nullopt instead of a default
  // variant.
  EXPECT_EQ(BrindleVariants::fromRawValue("Micro"), std::nullopt);
  EXPECT_EQ(BrindleVariants::subdirectory(BrindleVariant::micro), "micro");
  EXPECT_EQ(BrindleVariants::repo(BrindleVariant::nano).folderName(), "brindle-v2-coreml/nano");
  EXPECT_EQ(BrindleConstants::interChannels(BrindleVariant::micro), 192);
  EXPECT_EQ(BrindleConstants::interChannels(BrindleVariant::nano), 128);
  // what() returns a C string, so the contents are compared and not the pointers.
  EXPECT_STREQ(BrindleError::durationOverflow(2100, 2048).what(),
               "Predicted duration 2100 frames exceeds the largest bucket (2048); shorten the input chunk.");
  EXPECT_STREQ(BrindleError::notInitialized().what(),
               "Brindle backend is not initialized; call initialize() first.");
}

}  // namespace
}  // namespace rivulet
