#include "Rivulet/diarization/sortformer/SortformerFeatureLoader.hpp"

#include <algorithm>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerMelStream.hpp"

namespace rivulet {
namespace {

constexpr int kMels = SortformerConfig::melFeatures;

}  // namespace

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio)
    : lc(config.chunkLeftContext * SortformerConfig::subsamplingFactor),
      rc(config.chunkRightContext * SortformerConfig::subsamplingFactor),
      chunkLen(config.chunkLen * SortformerConfig::subsamplingFactor) {
  AudioMelSpectrogram spectrogram(AudioMelSpectrogram::Settings{});
  auto result = spectrogram.computeFlatTransposed(audio, 0, AudioMelSpectrogram::PaddingMode::center);
  featLength = result.melLength;
  audioFrames = featLength;
  result.mel.resize(static_cast<std::size_t>(featLength) * kMels);
  featSeq_ = std::move(result.mel);
}

void SortformerFeatureLoader::padToFullChunks() {
  if (startFeat >= featLength) return;
  const int coreFill = (chunkLen - (featLength - startFeat) % chunkLen) % chunkLen;
  featSeq_.insert(featSeq_.end(), static_cast<std::size_t>(coreFill + rc) * kMels, detail::silenceMelValue());
  featLength += coreFill + rc;
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
  const int end = std::min(featLength, startFeat + chunkLen);
  endFeat = end;
  if (startFeat >= end || featLength < end + rc) return std::nullopt;
  Chunk chunk;
  chunk.leftOffset = std::min(startFeat, lc);
  const int from = startFeat - chunk.leftOffset;
  chunk.features.assign(featSeq_.begin() + static_cast<std::ptrdiff_t>(from) * kMels,
                        featSeq_.begin() + static_cast<std::ptrdiff_t>(end + rc) * kMels);
  chunk.length = end + rc - from;
  chunk.rightOffset = rc;
  startFeat = end;
  return chunk;
}

}  // namespace rivulet
