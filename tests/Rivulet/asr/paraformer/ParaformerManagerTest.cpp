// The Paraformer pipeline against scripted models. The preprocessor gives `frames` feature
// frames whose first value is a code; the encoder passes the codes on, the weight of a
// coded frame is 1 and of a silent one 0, so every coded frame is one token whose
// embedding carries the code, and the decoder scores the code's id highest.
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "tests/Rivulet/asr/ScriptedDamage.hpp"
#include "tests/Rivulet/support/CodedSpeech.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using testing_support::FakeModel;
using namespace testing_support::tiny_models;

// Width of the scripted logits: ids run from 0 to 15, and the unknown-token test depends on 15
// being the last.
constexpr std::int64_t kVocabularySize = 16;

// The four model lambdas capture `this`, so an object must keep its address and outlive the
// predictions of any manager made from it. The settings at the end of the class are read when a
// model runs: set them after construction and before transcribing. Inputs given to the encoder and
// decoder are kept until their next run overwrites them.
class ScriptedParaformer {
 public:
  explicit ScriptedParaformer(std::vector<std::int64_t> codes) : codes(std::move(codes)) {
    preprocessor =
        std::make_shared<FakeModel>(platform::ModelDescription{}, [this](const FeatureProvider&, auto*) {
          // `this->` picks the member: plain `codes` would name the constructor's parameter,
          // already moved from and not captured.
          return answer("features", testing::codedFeatures(this->codes));
        });
    encoder = std::make_shared<FakeModel>(
        platform::ModelDescription{}, [this](const FeatureProvider& input, auto*) {
          // The input is recorded as the manager padded it, while `speech_lengths` holds the count
          // of real frames: 11 codes arrive as 128 frames with length 11.
          speech = *input.featureValue("speech");
          speechLength = static_cast<std::int64_t>(input.featureValue("speech_lengths")->value(0));
          MultiArray encoded({1, speech.shape()[1], encoderWidth}, f32);
          for (std::int64_t t = 0; t < speech.shape()[1]; ++t)
            encoded.setValue({0, t, 0}, speech.value({0, t, 0}));
          return answer("enc_out", encoded);
        });
    cif = std::make_shared<FakeModel>(platform::ModelDescription{},
                                      [this](const FeatureProvider& input, auto*) {
                                        const MultiArray encoded = *input.featureValue("enc_out");
                                        // One weight per encoded frame, unless `alphaCount`
                                        // shortens the answer. It must not exceed the encoder's
                                        // frames, because the loop reads a code for each weight.
                                        MultiArray alphas({1, alphaCount.value_or(encoded.shape()[1])}, f32);
                                        // A code of 1 or more passes the 0.5 threshold, while
                                        // silence and zero padding stay at 0, so padding fires no
                                        // token.
                                        for (std::int64_t t = 0; t < alphas.shape()[1]; ++t)
                                          alphas.setValue(t, encoded.value({0, t, 0}) > 0.5 ? 1.0 : 0.0);
                                        return answer("alphas", alphas);
                                      });
    decoder = std::make_shared<FakeModel>(
        platform::ModelDescription{}, [this](const FeatureProvider& input, auto*) {
          acoustic = *input.featureValue("ac");
          tokenCount = static_cast<std::int64_t>(input.featureValue("tn")->value(0));
          encoderLength = static_cast<std::int64_t>(input.featureValue("elen")->value(0));
          MultiArray logits({1, 128, kVocabularySize}, f32);
          for (std::int64_t k = 0; k < 128; ++k) {
            // The cast and the clamp turn an embedding into a valid column: 3.0 scores id 3, and a
            // code of 20 would score 15 instead of writing out of range.
            const auto code = static_cast<std::int64_t>(acoustic.value({0, k, 0}));
            logits.setValue({0, k, std::clamp<std::int64_t>(code, 0, kVocabularySize - 1)}, 1.0);
          }
          return answer("logits", flatLogits ? MultiArray({128, kVocabularySize}, f32) : logits);
        });
  }

  // Managers made here share the four models, so prediction counts add up and recorded inputs
  // carry over between them; the vocabulary is each manager's own.
  ParaformerManager manager(Vocabulary vocabulary) const {
    return ParaformerManager(
        ParaformerModels{{}, preprocessor, encoder, cif, decoder, std::move(vocabulary)});
  }

  // Leaves out the output named by `silentOutput`, so the model runs without failing but its
  // answer lacks the feature the next stage needs.
  FeatureDictionary answer(const std::string& name, const MultiArray& array) const {
    if (name == silentOutput) return {};
    return {{name, array}};
  }

  std::vector<std::int64_t> codes;
  std::shared_ptr<FakeModel> preprocessor, encoder, cif, decoder;
  MultiArray speech, acoustic;
  // These stay -1 until the encoder or decoder runs, so a skipped model is not mistaken for a
  // length of 0.
  std::int64_t speechLength = -1, tokenCount = -1, encoderLength = -1;
  std::int64_t encoderWidth = 512;
  std::optional<std::int64_t> alphaCount;
  std::string silentOutput;
  bool flatLogits = false;
};

// U+2581 opens a word and becomes a space, which is dropped at the start of the text. Ids 7 to 15
// are absent; the tests use 9 and 15 of them.
const Vocabulary kVocabulary{{0, "<blank>"},     {1, "<s>"},  {2, "</s>"}, {3, "\u2581hello"},
                             {4, "\u2581world"}, {5, "ab@@"}, {6, "cd"}};

TEST(ParaformerManagerTest, EveryFiredTokenBecomesItsPiece) {
  // Ids 1 and 2 and the id 9 that the vocabulary lacks say nothing; "@@" stays in plain text.
  ScriptedParaformer scripted({0, 3, 0, 1, 2, 9, 4, 0, 5, 6, 0});
  // Codes 3, 4, 5 and 6 give "hello", " world", "ab@@" and "cd"; 5 opens no word, so no space
  // comes before it.
  EXPECT_EQ(scripted.manager(kVocabulary).transcribe(std::vector<float>(100, 0.0f)), "hello worldab@@cd");
  // Silent ids still count: 3, 1, 2, 9, 4, 5 and 6 are seven tokens for the decoder.
  EXPECT_EQ(scripted.tokenCount, 7);
  EXPECT_EQ(scripted.encoderLength, 11);
  EXPECT_EQ(scripted.speech.shape(), (std::vector<std::int64_t>{1, 128, 560}));
  EXPECT_EQ(scripted.speechLength, 11);
  EXPECT_EQ(scripted.speech.value({0, 10, 0}), 0.0) << "frames past the features are zeros";
  EXPECT_EQ(scripted.speech.value({0, 1, 0}), 3.0);
}

// The decoder's last id (15 here) is the publisher's unknown token, printed as "<unk>",
// whether vocab.json holds it or, converted before it did, ends one id short; another id
// the vocabulary lacks stays silent.
TEST(ParaformerManagerTest, TheLastIdIsPrintedAsTheUnknownToken) {
  Vocabulary current = kVocabulary;
  current.emplace(15, "<unk>");
  const struct {
    const char* name;
    Vocabulary vocabulary;
  } cases[] = {{"vocab.json with the last id", current}, {"an older vocab.json without it", kVocabulary}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Code 15 is the last id and 9 a plain gap in the vocabulary. `kVocabulary` holds neither, so
    // a failed lookup alone cannot tell them apart; the position at the end of the logits has to.
    ScriptedParaformer scripted({0, 3, 0, 15, 0, 9, 0, 4, 0});
    EXPECT_EQ(scripted.manager(row.vocabulary).transcribe(std::vector<float>(100, 0.0f)), "hello<unk> world");
    // 8640 samples are nine 60 ms frames at 16 kHz, one for each code.
    const auto segments =
        scripted.manager(row.vocabulary).transcribeWithTimestamps(std::vector<float>(8640, 0.0f));
    std::string joined;
    for (const auto& segment : segments) joined += segment.text + "|";
    EXPECT_NE(joined.find("<unk>"), std::string::npos) << joined;
  }
}

TEST(ParaformerManagerTest, InputPastFiveHundredTwelveFramesIsCutWithAWarning) {
  std::vector<std::int64_t> codes(600, 0);
  codes[100] = 3;
  codes[550] = 4;  // past the cut: never heard
  ScriptedParaformer scripted(codes);
  testing_support::LogCapture logs;
  EXPECT_EQ(scripted.manager(kVocabulary).transcribe(std::vector<float>(100, 0.0f)), "hello");
  EXPECT_EQ(scripted.speech.shape(), (std::vector<std::int64_t>{1, 512, 560}));
  EXPECT_EQ(scripted.speechLength, 512);
  EXPECT_EQ(logs.messages("ParaformerManager"),
            std::vector<std::string>{"audio too long (600 frames); truncating to 512"});
}

TEST(ParaformerManagerTest, NoTokenSkipsTheDecoderAndTooManyAreCut) {
  // With no frame above the threshold there is nothing to decode, so both calls must return before
  // the decoder: the count of 0 covers them together.
  ScriptedParaformer silent(std::vector<std::int64_t>(40, 0));
  EXPECT_EQ(silent.manager(kVocabulary).transcribe(std::vector<float>(10, 0.0f)), "");
  EXPECT_TRUE(silent.manager(kVocabulary).transcribeWithTimestamps(std::vector<float>(10, 0.0f)).empty());
  EXPECT_EQ(silent.decoder->predictionCount(), 0);

  ScriptedParaformer busy(std::vector<std::int64_t>(200, 3));
  // 200 tokens are cut to the decoder's 128 slots. Each " hello" has 6 characters and the first
  // loses its space: 128 * 6 - 1 = 767.
  EXPECT_EQ(busy.manager(kVocabulary).transcribe(std::vector<float>(10, 0.0f)).size(), 128 * 6 - 1);
  EXPECT_EQ(busy.tokenCount, 128);
  EXPECT_EQ(busy.acoustic.shape(), (std::vector<std::int64_t>{1, 128, 512}));
}

TEST(ParaformerManagerTest, TimedTranscriptionJoinsContinuedPieces) {
  // Coded frames 3, then 5 and 6 (ab@@ cd), each 60 ms apart.
  ScriptedParaformer scripted({0, 3, 0, 0, 5, 0, 0, 6, 0});
  const auto segments =
      scripted.manager(kVocabulary).transcribeWithTimestamps(std::vector<float>(8640, 0.0f));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, "hello");
  // Here "@@" joins the pieces and disappears, while `transcribe` keeps it in its plain text.
  EXPECT_EQ(segments[1].text, "abcd");
  EXPECT_LE(segments[0].endTime, segments[1].startTime);
}

TEST(ParaformerManagerTest, MalformedModelAnswersAreProcessingErrors) {
  // Each row damages one stage and expects the message naming it. "few weights" returns 2 values
  // where the 5 real frames need 5; the padding up to 128 frames needs none.
  const testing::ScriptedDamage<ScriptedParaformer> cases[] = {
      {"no features", [](auto& s) { s.silentOutput = "features"; },
       "ASR processing failed: Paraformer preprocessor produced no `features`"},
      {"no encoding", [](auto& s) { s.silentOutput = "enc_out"; },
       "ASR processing failed: Paraformer encoder produced no `enc_out`"},
      {"no weights", [](auto& s) { s.silentOutput = "alphas"; },
       "ASR processing failed: Paraformer CifAlphas produced no `alphas`"},
      {"no logits", [](auto& s) { s.silentOutput = "logits"; },
       "ASR processing failed: Paraformer decoder produced no `logits`"},
      {"few weights", [](auto& s) { s.alphaCount = 2; },
       "ASR processing failed: Paraformer CifAlphas `alphas` holds 2 values, 5 needed"},
      {"narrow encoding", [](auto& s) { s.encoderWidth = 4; },
       "ASR processing failed: Paraformer encoder `enc_out` holds fewer than 5 rows of 512"},
  };
  testing::expectDamageMessages<ScriptedParaformer>(
      cases,
      [] {
        // Built in the return statement, so no copy or move leaves the lambdas with a stale
        // `this`.
        return ScriptedParaformer({0, 3, 0, 4, 0});
      },
      [](ScriptedParaformer& s) { s.manager(kVocabulary).transcribe(std::vector<float>(10, 0.0f)); });
  ScriptedParaformer incomplete({0});
  // A missing model is rejected by the constructor, before there is any audio to transcribe.
  EXPECT_THROW(
      ParaformerManager({{}, incomplete.preprocessor, incomplete.encoder, nullptr, incomplete.decoder, {}}),
      ASRError);
  ScriptedParaformer flat({0, 3, 0});
  flat.flatLogits = true;
  EXPECT_THROW(flat.manager(kVocabulary).transcribe(std::vector<float>(10, 0.0f)), ASRError);
}

}  // namespace
}  // namespace rivulet
