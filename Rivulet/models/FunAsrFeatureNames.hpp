// The input and output names of the FSMN voice-activity, Paraformer and SenseVoice models, as
// the converter writes them. Constants; thread-safe.
#pragma once

#include "Rivulet/models/ContractNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::FunAsrFeatureNames {

namespace fsmnVad {
RIVULET_FEATURE_NAMES(platform::contract::fsmnVad::features, waveform, features, feats, scores);
}  // namespace fsmnVad

namespace paraformer {
RIVULET_FEATURE_NAMES(platform::contract::paraformer::features, waveform, features, speech, speechLengths,
                      encoderOutput, alphas, encoder, encoderLength, acoustic, tokenCount, logits);
}  // namespace paraformer

namespace senseVoice {
RIVULET_FEATURE_NAMES(platform::contract::senseVoice::features, waveform, features, speech, speechLengths,
                      language, textNorm, ctcLogits);
}  // namespace senseVoice

}  // namespace rivulet::FunAsrFeatureNames
