// The input and output names of the preprocessor, encoder, decoder and joint-decision models,
// as the converter writes them. Constants; thread-safe.
#pragma once

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ParakeetFeatureNames {

namespace features = platform::contract::parakeet::features;

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
inline constexpr const char* audioSignal = features::audioSignal.data();
inline constexpr const char* audioLength = features::audioLength.data();
inline constexpr const char* mel = features::mel.data();
inline constexpr const char* melLength = features::melLength.data();
inline constexpr const char* encoder = features::encoder.data();
inline constexpr const char* encoderLength = features::encoderLength.data();
inline constexpr const char* targets = features::targets.data();
inline constexpr const char* targetLength = features::targetLength.data();
inline constexpr const char* hiddenIn = features::hiddenIn.data();
inline constexpr const char* cellIn = features::cellIn.data();
inline constexpr const char* decoder = features::decoder.data();
inline constexpr const char* hiddenOut = features::hiddenOut.data();
inline constexpr const char* cellOut = features::cellOut.data();
inline constexpr const char* encoderStep = features::encoderStep.data();
inline constexpr const char* decoderStep = features::decoderStep.data();
inline constexpr const char* encoderProjection = features::encoderProjection.data();
inline constexpr const char* decoderProjection = features::decoderProjection.data();
inline constexpr const char* tokenId = features::tokenId.data();
inline constexpr const char* tokenProb = features::tokenProb.data();
inline constexpr const char* duration = features::duration.data();
inline constexpr const char* topKIds = features::topKIds.data();
inline constexpr const char* topKLogits = features::topKLogits.data();

}  // namespace rivulet::ParakeetFeatureNames
