/*
 * Computes the spectrogram of the whole recording once in the constructor, then next() copies out
 * overlapping windows of it, moving startFeat on by one core each time.
 */
#include "Rivulet/diarization/sortformer/SortformerFeatureLoader.hpp"

#include <algorithm>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"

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
  // The spectrogram's last frames reach past the end of the audio; the model's publisher
  // counts one frame per whole hop.
  featLength = std::min(result.melLength, static_cast<int>(audio.size() / SortformerConfig::melStride));
  // Frames lie one after another with kMels values each, so shrinking the vector drops the surplus
  // frames from the end.
  result.mel.resize(static_cast<std::size_t>(featLength) * kMels);
  featSeq_ = std::move(result.mel);
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
  const int end = std::min(featLength, startFeat + chunkLen);
  endFeat = end;
  if (startFeat >= end) return std::nullopt;
  const int right = std::min(rc, featLength - end);
  // startFeat has not moved yet, so calling finishChunks() and then next() again yields this same
  // chunk with a shorter right context.
  if (right < rc && !finishing_) return std::nullopt;
  Chunk chunk;
  chunk.leftOffset = std::min(startFeat, lc);
  const int from = startFeat - chunk.leftOffset;
  // With 150 frames, a core of 48, lc 8 and rc 56, the second chunk while finishing has core 48 to
  // 96, right 54 and from 40, so its length is 110.
  chunk.features.assign(featSeq_.begin() + static_cast<std::ptrdiff_t>(from) * kMels,
                        featSeq_.begin() + static_cast<std::ptrdiff_t>(end + right) * kMels);
  chunk.length = end + right - from;
  chunk.rightOffset = right;
  startFeat = end;
  return chunk;
}

}  // namespace rivulet
