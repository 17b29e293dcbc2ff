/*
 * Runs G2PModel against scripted models that emit a preset list of ids, and at the end against
 * tiny TorchScript models. ScriptedG2P takes the test's temporary folder and a vocabulary text,
 * hands the model its loader, and records the encoder and decoder inputs, so a test can check the
 * phonemes as well as the tensors that led to them. The load-failure test fills one folder step by
 * step, so its statements depend on their order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/G2PModelError.hpp"
#include "platform/ml/MultiArray.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using testing::ScriptedG2P;

// Vocabulary: a=4, b=5, c=6 (the digraph "ch" is skipped), phonemes for 4 to 7 ("x" is
// skipped); the default start, end and unknown ids 1, 2, 3.
constexpr const char* kVocabulary = R"({"grapheme_to_id": {"a": 4, "b": 5, "c": 6, "ch": 9},
  "id_to_phoneme": {"4": "æ", "5": "b", "6": "k", "7": "ə", "x": "?"}})";

// Flattens an array of any shape by linear index and converts its values to integers, so that
// token rows compare exactly.
std::vector<std::int64_t> row(const platform::MultiArray& array) {
  std::vector<std::int64_t> values;
  for (std::int64_t i = 0; i < array.count(); ++i)
    values.push_back(static_cast<std::int64_t>(array.value(i)));
  return values;
}

TEST(G2PModelTest, GreedyDecodingDropsSpecialAndUnknownIdsAndFeedsPositionsAndMask) {
  testing_support::TemporaryDirectory folder;
  // Of the scripted ids, 7, 5 and 4 have phonemes; 0 and 8 are not in the vocabulary, 3 is the
  // unknown id and 1 the start id. The final 2 ends decoding.
  ScriptedG2P scripted(folder.path(), kVocabulary, {7, 0, 3, 8, 5, 1, 4, 2});
  G2PModel model({.folder = folder.path(), .loader = scripted.loader()});
  const auto phonemes = model.phonemize("ab?");
  ASSERT_TRUE(phonemes);
  EXPECT_EQ(*phonemes, (std::vector<std::string>{"ə", "b", "æ"}));
  // Start id, a, b, the unknown id for "?", end id.
  EXPECT_EQ(row(scripted.encoderInputs().at(0)), (std::vector<std::int64_t>{1, 4, 5, 3, 2}));
  const auto calls = scripted.decoderCalls();
  ASSERT_EQ(calls.size(), 8u);
  // Two ids have been emitted before the third call. The 0 is dropped from the phonemes but is
  // still fed back, so the filter touches only the result and not the decoder's history.
  const auto& third = calls[2];
  EXPECT_EQ(row(third.at("decoder_input_ids")), (std::vector<std::int64_t>{1, 7, 0}));
  // Positions count from 2, not from 0.
  EXPECT_EQ(row(third.at("position_ids")), (std::vector<std::int64_t>{2, 3, 4}));
  const auto& mask = third.at("causal_mask");
  EXPECT_EQ(mask.shape(), (std::vector<std::int64_t>{1, 3, 3}));
  // Rows are the positions that look, columns those looked at: position 0 may not see the later
  // position 1, while 1 sees itself and 2 sees back to 0.
  EXPECT_EQ(mask.value({0, 0, 1}), -10000.0);
  EXPECT_EQ(mask.value({0, 1, 1}), 0.0);
  EXPECT_EQ(mask.value({0, 2, 0}), 0.0);
}

TEST(G2PModelTest, StopsAtTheStepCapAndAnswersNothingForAnEmptyResult) {
  testing_support::TemporaryDirectory folder;
  // The script never yields the end id 2, so only the cap of 64 steps can stop the loop.
  ScriptedG2P endless(folder.path(), kVocabulary, std::vector<std::int64_t>(100, 4));
  G2PModel model({.folder = folder.path(), .loader = endless.loader()});
  const auto phonemes = model.phonemize("a");
  ASSERT_TRUE(phonemes);
  EXPECT_EQ(phonemes->size(), 64u);
  EXPECT_EQ(endless.decoderCalls().size(), 64u);

  // The end id comes first, which leaves no phoneme: the answer is nullopt rather than an empty
  // list.
  ScriptedG2P silent(folder.path(), kVocabulary, {2});
  G2PModel empty({.folder = folder.path(), .loader = silent.loader()});
  EXPECT_FALSE(empty.phonemize(""));  // an empty word still runs the models on [bos, eos]
  EXPECT_EQ(row(silent.encoderInputs().at(0)), (std::vector<std::int64_t>{1, 2}));
}

TEST(G2PModelTest, LoadFailuresRaiseOrAnswerNothingByThePolicyGiven) {
  testing_support::TemporaryDirectory folder;
  // The folder is still empty, and the error names the vocabulary, so that file is looked for
  // before the models.
  G2PModel raising({.folder = folder.path()});
  try {
    raising.phonemize("a");
    ADD_FAILURE() << "no error";
  } catch (const G2PModelError& error) {
    EXPECT_EQ(error.kind(), G2PModelError::Kind::fileMissing);
    EXPECT_EQ(std::string(error.what()),
              "G2P file g2p_vocab.json is missing from " + folder.path().string() +
                  ": it comes from the model hub's RivuletLabs/kokoro-82m-coreml (its "
                  "g2p-only files), which the engines' initialize() fetches");
  }
  G2PModel quiet({.folder = folder.path(), .loadFailure = G2PLoadFailurePolicy::returnNothing});
  EXPECT_FALSE(quiet.phonemize("a"));

  // This is valid JSON, but an id must be a number and not the string "x".
  std::ofstream(folder / "g2p_vocab.json") << R"({"grapheme_to_id": {"a": "x"}, "id_to_phoneme": {}})";
  try {
    raising.ensureModelsAvailable();
    ADD_FAILURE() << "no error";
  } catch (const G2PModelError& error) {
    EXPECT_STREQ(error.what(), "Failed to load G2P g2p_vocab.json: invalid JSON structure");
  }
  // With a readable vocabulary the same instance gets one step further and now misses the encoder.
  std::ofstream(folder / "g2p_vocab.json") << kVocabulary;
  try {
    raising.ensureModelsAvailable();
    ADD_FAILURE() << "no error";
  } catch (const G2PModelError& error) {  // the encoder is not there
    EXPECT_EQ(error.kind(), G2PModelError::Kind::fileMissing);
    // Searching backwards from position 0 makes this a test of the message's beginning only.
    EXPECT_EQ(std::string(error.what())
                  .rfind("G2P file G2PEncoder.mlmodelc is missing from " + folder.path().string() +
                             ": it comes from the model hub's ",
                         0),
              0u);
  }
  // Once the files are there the same instance loads: a failed load is retried.
  ScriptedG2P scripted(folder.path(), kVocabulary, {4, 2});
  G2PModel retried({.folder = folder.path(), .loader = scripted.loader()});
  // The scripted loader could still deliver a decoder, yet the call throws, so the path itself has
  // to exist. An empty directory is enough to satisfy that check afterwards.
  std::filesystem::remove_all(folder / "G2PDecoder.mlmodelc");
  EXPECT_THROW(retried.phonemize("a"), G2PModelError);
  std::filesystem::create_directories(folder / "G2PDecoder.mlmodelc");
  EXPECT_EQ(retried.phonemize("a"), (std::vector<std::string>{"æ"}));
}

TEST(G2PModelTest, TinyTorchScriptModelsPhonemizeAWordEndToEnd) {
  testing_support::TemporaryDirectory folder;
  testing::writeCopyingG2PModels(folder.path());
  G2PModel model({.folder = folder.path()});
  // The tiny decoder copies the encoder's input ids; the vocabulary maps each letter to a
  // phoneme, with "q" unknown.
  EXPECT_EQ(model.phonemize("cab"), (std::vector<std::string>{"k", "æ", "b"}));
  // The unknown id for "q" is copied through the decoder and then dropped, leaving the two vowels.
  EXPECT_EQ(model.phonemize("aqa"), (std::vector<std::string>{"æ", "æ"}));
}

}  // namespace
}  // namespace rivulet
