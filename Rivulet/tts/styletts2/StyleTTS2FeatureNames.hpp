// The input and output names of the StyleTTS2 stages, as the converter writes them.
// Constants; thread-safe.
#pragma once

#include "Rivulet/models/ContractNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::StyleTTS2FeatureNames {

RIVULET_FEATURE_NAMES(platform::contract::styletts2::features, tokens, inputLengths, textMask, inputIds,
                      attentionMask, mel, noiseInit, noisesAux, embedding, features, dEn, s, en, asr, f0Pred,
                      nPred, ref, xPre, harSource);

}  // namespace rivulet::StyleTTS2FeatureNames
