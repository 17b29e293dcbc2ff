/*
 * Checks how MultilingualG2PModel turns a word into byte ids for the encoder and the decoder's ids
 * back into characters. Scripted models fix the decoder's output and record the inputs; the last
 * test uses tiny real models. Text travels as UTF-8 bytes shifted up by 3, which leaves the low
 * ids free for special use, with 1 as the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/common/MultilingualG2PError.hpp"
#include "Rivulet/tts/common/MultilingualG2PModel.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing::ScriptedG2P;

// The ids of UTF-8 text's bytes (byte + 3), then the end id.
std::vector<std::int64_t> idsOf(const std::string& text) {
  // Iterating as unsigned char matters for bytes from 0x80 up: 0xC9 must become 204, where a
  // signed char could give a negative id.
  std::vector<std::int64_t> ids;
  for (const unsigned char byte : text) ids.push_back(byte + 3);
  ids.push_back(1);
  return ids;
}

// Builds a fresh folder, script and model for each case. The word and language do not affect the
// outcome, because the decoder's ids come from the script alone.
std::optional<std::vector<std::string>> phonemizeScripted(std::vector<std::int64_t> script) {
  testing_support::TemporaryDirectory folder;
  ScriptedG2P scripted(folder.path(), "", std::move(script), true);
  MultilingualG2PModel model({.folder = folder.path(), .loader = scripted.loader()});
  return model.phonemize("x", MultilingualG2PLanguage::french);
}

TEST(MultilingualG2PModelTest, DecodedBytesBecomeCharactersWithoutHorizontalSpace) {
  using Result = std::optional<std::vector<std::string>>;
  // The ids are 100 for "a", 204 and 156 for the two bytes of the schwa, then 1. Removing 156
  // leaves a lone lead byte, and the whole answer becomes nullopt, the valid "a" included.
  auto cutShort = idsOf("a\u0259");
  cutShort.erase(cutShort.end() - 2);  // ends inside the two-byte sequence
  auto withSpecials = idsOf("b");
  // Bytes occupy ids 3 to 258, so 0 and 2 lie below the range and 300 above it.
  withSpecials.insert(withSpecials.begin(), {0, 2, 300});  // not bytes: dropped
  const std::pair<std::vector<std::int64_t>, Result> cases[] = {
      {idsOf("\u02c8a b,\tc\n"), Result({"\u02c8", "a", "b", ",", "c", "\n"})},
      {idsOf("e\u0301"), Result({"e\u0301"})},  // one character of two scalars
      {cutShort, std::nullopt},
      {{1}, std::nullopt},  // the end id first: empty text
      {idsOf("  "), Result(std::vector<std::string>{})},
      {withSpecials, Result({"b"})},
  };
  // The cases keep nullopt apart from an empty list: no text or broken UTF-8 gives nullopt, while
  // text of spaces alone gives an empty list. A newline survives, since only horizontal space is
  // removed.
  for (const auto& [script, expected] : cases) EXPECT_EQ(phonemizeScripted(script), expected);
}

TEST(MultilingualG2PModelTest, FeedsTheTaggedWordAndStopsAtTheStepCap) {
  testing_support::TemporaryDirectory folder;
  // No end id appears in the script, so the cap of 128 steps ends decoding, with one "a" per step.
  ScriptedG2P scripted(folder.path(), "", std::vector<std::int64_t>(200, 'a' + 3), true);
  MultilingualG2PModel model({.folder = folder.path(), .loader = scripted.loader()});
  const auto phonemes = model.phonemize("é", MultilingualG2PLanguage::spanish);
  ASSERT_TRUE(phonemes);
  EXPECT_EQ(phonemes->size(), 128u);
  EXPECT_EQ(scripted.decoderCalls().size(), 128u);
  const auto input = scripted.encoderInputs().at(0);
  // Undoing the shift over the entire input also shows that no end id follows the word, as it
  // would turn up as an extra byte.
  std::string bytes;
  for (std::int64_t i = 0; i < input.count(); ++i) bytes.push_back(static_cast<char>(input.value(i) - 3));
  EXPECT_EQ(bytes, "<spa>: é");
  const auto calls = scripted.decoderCalls();
  const auto& first = calls.front();
  // Decoding starts from id 0 here, and the attention mask has one entry for each encoder input
  // id.
  EXPECT_EQ(first.at("decoder_input_ids").value(0), 0.0);
  EXPECT_EQ(first.at("encoder_attention_mask").count(), input.count());
}

TEST(MultilingualG2PModelTest, LoadFailuresFollowThePolicyAndTinyModelsRunEndToEnd) {
  testing_support::TemporaryDirectory folder;
  MultilingualG2PModel raising({.folder = folder.path()});
  try {
    raising.phonemize("a", MultilingualG2PLanguage::italian);
    ADD_FAILURE() << "no error";
  } catch (const MultilingualG2PError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed to load multilingual G2P CoreML model: "
              "MultilingualG2PEncoder.mlmodelc not found at " +
                  (folder / "MultilingualG2PEncoder.mlmodelc").string());
  }
  MultilingualG2PModel quiet({.folder = folder.path(), .loadFailure = G2PLoadFailurePolicy::returnNothing});
  EXPECT_FALSE(quiet.phonemize("a", MultilingualG2PLanguage::italian));

  // The instance that threw above is used again: a failed load is not remembered once the files
  // exist. The space in the phrase is dropped from the result.
  testing::writeCopyingMultilingualG2PModels(folder.path());
  EXPECT_EQ(raising.phonemize("ça va", MultilingualG2PLanguage::french),
            (std::vector<std::string>{"ç", "a", "v", "a"}));
}

}  // namespace
}  // namespace rivulet
