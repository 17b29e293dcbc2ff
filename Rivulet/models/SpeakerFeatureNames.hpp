// The input and output names of the diarizers' and the CAM++ embedder's models, as the
// converter writes them. Constants; thread-safe.
#pragma once

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::SpeakerFeatureNames {

namespace diarizer = platform::contract::diarizer::features;
namespace campplus = platform::contract::campplus::features;
namespace lseend = platform::contract::lseend::features;

// The contract's names are string literals, so their data is terminated; the feature maps
// take them as std::string, which a std::string_view does not become implicitly.
inline constexpr const char* audio = diarizer::audio.data();
inline constexpr const char* segments = diarizer::segments.data();
inline constexpr const char* logProbs = diarizer::logProbs.data();
inline constexpr const char* waveform = diarizer::waveform.data();
inline constexpr const char* mask = diarizer::mask.data();
inline constexpr const char* embedding = diarizer::embedding.data();
inline constexpr const char* fbankFeatures = diarizer::fbank.data();
inline constexpr const char* weights = diarizer::weights.data();
inline constexpr const char* embeddings = diarizer::embeddings.data();
inline constexpr const char* rho = diarizer::rho.data();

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
