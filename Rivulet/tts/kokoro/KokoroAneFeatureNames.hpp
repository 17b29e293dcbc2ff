// The input and output names of the seven Kokoro stages, as the converter writes them.
// Constants; thread-safe.
#pragma once

#include "Rivulet/models/ContractNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::KokoroAneFeatureNames {

RIVULET_FEATURE_NAMES(platform::contract::kokoro::features, inputIds, attentionMask, bertDur, styleS, speed,
                      duration, d, tEn, predDur, en, asr, f0, n, f0Curve, styleTimbre, xSource0, xSource1,
                      nPred, xPre, audio);

}  // namespace rivulet::KokoroAneFeatureNames
