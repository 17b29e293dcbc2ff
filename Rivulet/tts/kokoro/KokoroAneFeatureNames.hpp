// The input and output names of the seven Kokoro stages, as the converter writes them.
// Constants; thread-safe.
#pragma once

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::KokoroAneFeatureNames {

namespace written = platform::contract::kokoro::features;

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
inline constexpr const char* inputIds = written::inputIds.data();
inline constexpr const char* attentionMask = written::attentionMask.data();
inline constexpr const char* bertDur = written::bertDur.data();
inline constexpr const char* styleS = written::styleS.data();
inline constexpr const char* speed = written::speed.data();
inline constexpr const char* duration = written::duration.data();
inline constexpr const char* d = written::d.data();
inline constexpr const char* tEn = written::tEn.data();
inline constexpr const char* predDur = written::predDur.data();
inline constexpr const char* en = written::en.data();
inline constexpr const char* asr = written::asr.data();
inline constexpr const char* f0 = written::f0.data();
inline constexpr const char* n = written::n.data();
inline constexpr const char* f0Curve = written::f0Curve.data();
inline constexpr const char* styleTimbre = written::styleTimbre.data();
inline constexpr const char* xSource0 = written::xSource0.data();
inline constexpr const char* xSource1 = written::xSource1.data();
inline constexpr const char* nPred = written::nPred.data();
inline constexpr const char* xPre = written::xPre.data();
inline constexpr const char* audio = written::audio.data();

}  // namespace rivulet::KokoroAneFeatureNames
