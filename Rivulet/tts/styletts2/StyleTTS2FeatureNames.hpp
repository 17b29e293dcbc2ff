// The input and output names of the StyleTTS2 stages, as the converter writes them.
// Constants; thread-safe.
#pragma once

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::StyleTTS2FeatureNames {

namespace written = platform::contract::styletts2::features;

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
inline constexpr const char* tokens = written::tokens.data();
inline constexpr const char* inputLengths = written::inputLengths.data();
inline constexpr const char* textMask = written::textMask.data();
inline constexpr const char* inputIds = written::inputIds.data();
inline constexpr const char* attentionMask = written::attentionMask.data();
inline constexpr const char* mel = written::mel.data();
inline constexpr const char* noiseInit = written::noiseInit.data();
inline constexpr const char* noisesAux = written::noisesAux.data();
inline constexpr const char* embedding = written::embedding.data();
inline constexpr const char* features = written::features.data();
inline constexpr const char* dEn = written::dEn.data();
inline constexpr const char* s = written::s.data();
inline constexpr const char* en = written::en.data();
inline constexpr const char* asr = written::asr.data();
inline constexpr const char* f0Pred = written::f0Pred.data();
inline constexpr const char* nPred = written::nPred.data();
inline constexpr const char* ref = written::ref.data();
inline constexpr const char* xPre = written::xPre.data();
inline constexpr const char* harSource = written::harSource.data();

}  // namespace rivulet::StyleTTS2FeatureNames
