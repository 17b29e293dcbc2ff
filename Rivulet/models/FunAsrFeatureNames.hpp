// The input and output names of the FSMN voice-activity, Paraformer and SenseVoice models, as
// the converter writes them. Constants; thread-safe.
#pragma once

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::FunAsrFeatureNames {

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
namespace fsmnVad {
namespace names = platform::contract::fsmnVad::features;
inline constexpr const char* waveform = names::waveform.data();
inline constexpr const char* features = names::features.data();
inline constexpr const char* feats = names::feats.data();
inline constexpr const char* scores = names::scores.data();
}  // namespace fsmnVad

namespace paraformer {
namespace names = platform::contract::paraformer::features;
inline constexpr const char* waveform = names::waveform.data();
inline constexpr const char* features = names::features.data();
inline constexpr const char* speech = names::speech.data();
inline constexpr const char* speechLengths = names::speechLengths.data();
inline constexpr const char* encoderOutput = names::encoderOutput.data();
inline constexpr const char* alphas = names::alphas.data();
inline constexpr const char* encoder = names::encoder.data();
inline constexpr const char* encoderLength = names::encoderLength.data();
inline constexpr const char* acoustic = names::acoustic.data();
inline constexpr const char* tokenCount = names::tokenCount.data();
inline constexpr const char* logits = names::logits.data();
}  // namespace paraformer

namespace senseVoice {
namespace names = platform::contract::senseVoice::features;
inline constexpr const char* waveform = names::waveform.data();
inline constexpr const char* features = names::features.data();
inline constexpr const char* speech = names::speech.data();
inline constexpr const char* speechLengths = names::speechLengths.data();
inline constexpr const char* language = names::language.data();
inline constexpr const char* textNorm = names::textNorm.data();
inline constexpr const char* ctcLogits = names::ctcLogits.data();
}  // namespace senseVoice

}  // namespace rivulet::FunAsrFeatureNames
