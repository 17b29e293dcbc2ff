// The input and output names of the diarizers' and the CAM++ embedder's models, as the
// converter writes them. Constants; thread-safe.
#pragma once

#include "Rivulet/models/ContractNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::SpeakerFeatureNames {

namespace diarizer = platform::contract::diarizer::features;
namespace campplus = platform::contract::campplus::features;
namespace lseend = platform::contract::lseend::features;

RIVULET_FEATURE_NAMES(diarizer, audio, segments, logProbs, waveform, mask, embedding, weights, embeddings,
                      rho);
// Names of their own, made as RIVULET_FEATURE_NAMES makes them.
inline constexpr const char* fbankFeatures = diarizer::fbank.data();

inline constexpr const char* campPlusWaveform = campplus::waveform.data();
inline constexpr const char* campPlusFeatures = campplus::features.data();
inline constexpr const char* campPlusFeats = campplus::feats.data();
inline constexpr const char* campPlusEmbedding = campplus::embedding.data();

// LS-EEND: the chunk's inputs, its probabilities, and each state's next value under the
// state's name followed by lseendNewSuffix.
inline constexpr const char* lseendFeatures = lseend::features.data();
inline constexpr const char* lseendValidMask = lseend::validMask.data();
inline constexpr const char* lseendEncoderKv = lseend::encoderKv.data();
inline constexpr const char* lseendEncoderScale = lseend::encoderScale.data();
inline constexpr const char* lseendEncoderConvCache = lseend::encoderConvCache.data();
inline constexpr const char* lseendCnnWindow = lseend::cnnWindow.data();
inline constexpr const char* lseendDecoderKv = lseend::decoderKv.data();
inline constexpr const char* lseendDecoderScale = lseend::decoderScale.data();
inline constexpr const char* lseendProbs = lseend::probs.data();
inline constexpr const char* lseendNewSuffix = lseend::newSuffix.data();

}  // namespace rivulet::SpeakerFeatureNames
