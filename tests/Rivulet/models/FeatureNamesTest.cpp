#include <gtest/gtest.h>

#include <string_view>

#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "Rivulet/tts/kokoro/KokoroAneFeatureNames.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2FeatureNames.hpp"

namespace rivulet {
namespace {

// The first and last name of each table, one between and the ones named apart: a name taken
// from the wrong place or dropped from a table's end shows here.
TEST(FeatureNamesTest, EachTableHoldsTheConvertersNames) {
  struct Case {
    const char* name;
    std::string_view want;
  };
  const Case cases[] = {
      {ParakeetFeatureNames::audioSignal, "audio_signal"},
      {ParakeetFeatureNames::decoderStep, "decoder_step"},
      {ParakeetFeatureNames::topKLogits, "top_k_logits"},
      {FunAsrFeatureNames::fsmnVad::waveform, "waveform"},
      {FunAsrFeatureNames::fsmnVad::scores, "scores"},
      {FunAsrFeatureNames::paraformer::encoderLength, "elen"},
      {FunAsrFeatureNames::paraformer::logits, "logits"},
      {FunAsrFeatureNames::senseVoice::speechLengths, "speech_lengths"},
      {FunAsrFeatureNames::senseVoice::ctcLogits, "ctc_logits"},
      {SpeakerFeatureNames::audio, "audio"},
      {SpeakerFeatureNames::logProbs, "log_probs"},
      {SpeakerFeatureNames::rho, "rho"},
      {SpeakerFeatureNames::fbankFeatures, "fbank_features"},
      {SpeakerFeatureNames::lseendNewSuffix, "_new"},
      {KokoroAneFeatureNames::inputIds, "input_ids"},
      {KokoroAneFeatureNames::audio, "audio"},
      {StyleTTS2FeatureNames::tokens, "tokens"},
      {StyleTTS2FeatureNames::harSource, "har_source"},
  };
  for (const auto& item : cases) EXPECT_EQ(std::string_view(item.name), item.want);
}

}  // namespace
}  // namespace rivulet
