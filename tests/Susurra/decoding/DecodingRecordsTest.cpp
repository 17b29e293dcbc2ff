/*
 * Checks the records passed between the mel, encoder and decoder stages, and the rewinding of
 * decoder inputs. Input records expose their arrays to a model by feature name, while output
 * records read arrays back by name and turn a missing required one into an error. The arrays are
 * mostly small fillers, because names, types and storage matter here more than contents.
 */
#include <gtest/gtest.h>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoding/AudioEncoderInput.hpp"
#include "Susurra/decoding/AudioEncoderOutput.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/decoding/MelSpectrogramInput.hpp"
#include "Susurra/decoding/MelSpectrogramOutput.hpp"
#include "Susurra/decoding/TextDecoderInput.hpp"
#include "Susurra/decoding/TextDecoderOutput.hpp"

namespace susurra {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// A two-element filler. The type can be chosen because some inputs need int32 and some tests watch
// for a conversion.
MultiArray array(MultiArrayDataType type = MultiArrayDataType::float32) { return MultiArray({1, 2}, type); }

TEST(DecodingRecordsTest, EmptyResultsCarryNothing) {
  const auto empty = DecodingResult::emptyResults();
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.language, "");
  EXPECT_TRUE(empty.tokens.empty() && empty.tokenLogProbs.empty() && empty.languageProbs.empty());
  EXPECT_EQ(empty.avgLogProb + empty.noSpeechProb + empty.temperature + empty.compressionRatio, 0.0f);
  EXPECT_FALSE(empty.cache || empty.timings || empty.fallback);
}

TEST(DecodingRecordsTest, ResetKeepsWithinTheMasksWhateverContextIsAsked) {
  // Builds a six-position mask whose first value differs from the rest.
  auto mask = [](double first, double rest) {
    MultiArray values({1, 6}, MultiArrayDataType::float16);
    values.fill(rest);
    values.setValue(0, first);
    return values;
  };
  // The padding mask starts as the exact opposite of a rewound one, with position 0 blocked and
  // the others open. Any position that the reset skips therefore keeps a wrong value and is
  // noticed.
  DecodingInputs inputs({1}, array(MultiArrayDataType::int32), MultiArray({1}, MultiArrayDataType::int32),
                        array(), array(), array(), MultiArray({1, 6}, MultiArrayDataType::int32),
                        mask(-10000, 0));
  inputs.cacheLength().setValue(0, 5);
  inputs.reset(1000);  // clamped to the six positions the masks hold
  // Asking for 1000 positions must not write past index 5. Afterwards position 0 is usable and
  // marked for the next write, and the other five are blocked.
  for (std::int64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(inputs.decoderKeyPaddingMask().value(i), i == 0 ? 0 : -10000);
    EXPECT_EQ(inputs.kvCacheUpdateMask().value(i), i == 0 ? 1 : 0);
  }
  EXPECT_EQ(inputs.cacheLength().value(0), 0);
  // Opening the whole mask first makes the extent of the next reset visible: position 1 would
  // return to -10000 if it were rewound too.
  inputs.decoderKeyPaddingMask().fill(0);
  inputs.reset(-3);  // at least position 0 is rewound; the rest is left
  EXPECT_EQ(inputs.decoderKeyPaddingMask().value(1), 0);
  EXPECT_EQ(inputs.kvCacheUpdateMask().value(0), 1);
}

TEST(StageProvidersTest, InputsAnswerTheirOwnFeatureNamesOnly) {
  const MultiArray audio = array();
  MelSpectrogramInput mel(audio);
  EXPECT_EQ(mel.featureNames(), std::set<std::string>{"audio"});
  // An unknown name gives an empty value and no error, so a caller has to test the answer before
  // using it.
  EXPECT_FALSE(mel.featureValue("melspectrogram_features"));
  AudioEncoderInput encoder(audio);
  // The record hands out the caller's own array and not a copy, so later writes to that array are
  // visible through the record.
  EXPECT_TRUE(encoder.featureValue("melspectrogram_features")->isSameStorage(audio));
  TextDecoderInput decoder(array(), array(), array(), array(), array(), array(), array());
  EXPECT_EQ(
      decoder.featureNames(),
      (std::set<std::string>{"input_ids", "cache_length", "key_cache", "value_cache", "kv_cache_update_mask",
                             "encoder_output_embeds", "decoder_key_padding_mask"}));
  EXPECT_FALSE(decoder.featureValue("logits"));
}

TEST(StageProvidersTest, OutputsReadTheirArraysAndReportMissingOnes) {
  EXPECT_EQ(AudioEncoderOutput(array()).featureNames(), std::set<std::string>{"encoder_output_embeds"});
  const MelSpectrogramOutput mel(array());
  EXPECT_EQ(mel.melspectrogramFeatures().dataType(), MultiArrayDataType::float32);
  // The plain accessor keeps the stored float32, while the shaped one delivers half precision.
  // Code that depends on the element type has to pick the matching accessor.
  EXPECT_EQ(mel.melspectrogram_featuresShapedArray().dataType(), MultiArrayDataType::float16);

  const TextDecoderOutput decoder(array(), array(), array(), array());
  EXPECT_EQ(decoder.featureNames(),
            (std::set<std::string>{"logits", "key_cache_updates", "value_cache_updates"}));
  EXPECT_EQ(decoder.logits().shape(), (std::vector<std::int64_t>{1, 2}));
  // Alignment weights are optional: when absent, both accessors return an empty value, unlike the
  // logits below, which throw.
  EXPECT_FALSE(decoder.alignment_heads_weights());
  EXPECT_FALSE(decoder.alignment_heads_weightsShapedArray());

  // Building a record over a provider with no features succeeds. The gap shows only when an array
  // is read, so the error appears at the accessor and not at construction.
  const TextDecoderOutput empty(std::make_shared<platform::DictionaryFeatureProvider>());
  try {
    empty.logits();
    ADD_FAILURE() << "no error";
  } catch (const WhisperError& error) {
    // Compares the code and not the message, so the wording can change without breaking this test.
    EXPECT_EQ(error.code(), WhisperError::Code::decodingLogitsFailed);
  }
}

}  // namespace
}  // namespace susurra
