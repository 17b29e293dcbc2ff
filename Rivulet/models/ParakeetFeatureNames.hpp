// The input and output names of the preprocessor, encoder, decoder and joint-decision models,
// as the converter writes them. Constants; thread-safe.
#pragma once

#include "Rivulet/models/ContractNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ParakeetFeatureNames {

RIVULET_FEATURE_NAMES(platform::contract::parakeet::features, audioSignal, audioLength, mel, melLength,
                      encoder, encoderLength, targets, targetLength, hiddenIn, cellIn, decoder, hiddenOut,
                      cellOut, encoderStep, decoderStep, encoderProjection, decoderProjection, tokenId,
                      tokenProb, duration, topKIds, topKLogits);

}  // namespace rivulet::ParakeetFeatureNames
