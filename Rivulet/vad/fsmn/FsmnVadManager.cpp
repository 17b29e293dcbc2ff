/*
 * Scores a recording for silence frame by frame and passes the joined sequence to
 * decideFsmnSegments. silenceProbabilities walks the audio in overlapping chunks; chunkSilence
 * runs each one through the preprocessor and then the scorer, padded to a fixed bucket size. The
 * decision runs once over all frames, so chunk borders do not cut segments. operation_ is held for
 * the whole scoring and decision.
 */
#include "Rivulet/vad/fsmn/FsmnVadManager.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/vad/fsmn/detail/FsmnDecision.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

namespace fsmnFeatures = FunAsrFeatureNames::fsmnVad;

constexpr float kInputScale = 32768.0f;
// Equal to 3052 hops of 160 samples, which stays under the largest bucket of 3072 at about one
// frame a hop.
constexpr std::size_t kChunkSamples = 488320;
constexpr std::size_t kHop = 160;
constexpr std::size_t kOverlapFrames = 2;
constexpr std::int64_t kFeatureWidth = 400;
constexpr std::array<std::int64_t, 4> kBuckets = {512, 1024, 2048, 3072};

}  // namespace

FsmnVadManager::FsmnVadManager(FsmnVadModels models) : models_(std::move(models)) {}

FsmnVadManager FsmnVadManager::load(const ProgressHandler& progressHandler, std::stop_token stop) {
  return FsmnVadManager(FsmnVadModels::downloadAndLoad(progressHandler, std::move(stop)));
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(const std::filesystem::path& audioFile) {
  // The file is read before the lock is taken, so slow decoding does not hold up another
  // detection.
  const std::vector<float> samples = AudioConverter().resampleAudioFile(audioFile);
  return detect(samples);
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(std::span<const float> audio) {
  platform::MutexLock lock(operation_);
  const std::vector<float> silence = silenceProbabilities(audio);
  return detail::decideFsmnSegments(silence);
}

std::vector<float> FsmnVadManager::silenceProbabilities(std::span<const float> audio) {
  std::vector<float> frames;
  std::size_t start = 0;
  bool first = true;
  while (!audio.empty()) {
    const std::vector<float> chunk =
        chunkSilence(audio.subspan(start, std::min(kChunkSamples, audio.size() - start)));
    // Every later chunk starts two frames before the frames already taken; those two repeat.
    const std::size_t skip = first ? 0 : kOverlapFrames;
    first = false;
    // A chunk with nothing beyond the repeated frames adds no progress, so the walk ends with what
    // it has.
    if (chunk.size() <= skip) break;
    frames.insert(frames.end(), chunk.begin() + static_cast<std::ptrdiff_t>(skip), chunk.end());
    if (start + kChunkSamples >= audio.size()) break;
    // Not before the frames already taken: a preprocessor yielding too few frames must not
    // make the next chunk start where this one did.
    const std::size_t next = (frames.size() - std::min(frames.size(), kOverlapFrames)) * kHop;
    // If the first chunk gives 3050 frames, the next starts at 3048 * 160 = 487680; its first two
    // frames repeat 3048 and 3049 and are skipped. Requiring a later start than the current one
    // keeps the loop finite.
    if (next >= audio.size() || next <= start) break;
    start = next;
  }
  return frames;
}

std::vector<float> FsmnVadManager::chunkSilence(std::span<const float> chunk) {
  const auto n = static_cast<std::int64_t>(chunk.size());
  platform::MultiArray waveform({1, n}, platform::MultiArrayDataType::float32);
  float* samples = waveform.data<float>();
  // Scales samples to the 16-bit range: 0.5 becomes 16384.
  for (std::int64_t k = 0; k < n; ++k) samples[k] = chunk[static_cast<std::size_t>(k)] * kInputScale;
  const platform::DictionaryFeatureProvider features = models_.preprocessor->prediction(
      platform::DictionaryFeatureProvider({{fsmnFeatures::waveform, waveform}}));
  const std::optional<platform::MultiArray> found = features.featureValue(fsmnFeatures::features);
  if (!found) throw ASRError::processingFailed("FSMN-VAD preprocessor produced no `features`");
  // An output without a frame axis counts as no frames, and the scorer is then not run.
  const std::int64_t frames = found->rank() >= 2 ? found->shape()[1] : 0;
  if (frames == 0) return {};
  // More frames than the largest bucket holds are scored as far as it reaches.
  const std::int64_t bucket =
      *std::find_if(kBuckets.begin(), kBuckets.end() - 1, [&](std::int64_t size) { return size >= frames; });
  // The search leaves out the last bucket, so when no smaller one fits it lands on 3072 and not
  // past the end. 600 frames take the bucket of 1024, and all 600 are used.
  const std::int64_t used = std::min(frames, bucket);
  platform::MultiArray feats({1, bucket, kFeatureWidth}, platform::MultiArrayDataType::float32);
  // Rows past the used frames stay zero, as the array is as long as the bucket and not the chunk.
  feats.fill(0.0);
  // Both arrays hold one batch of 400-wide rows, so a flat index matches; the count limit prevents
  // reading past the preprocessor's output.
  const std::int64_t values = std::min(used * kFeatureWidth, found->count());
  for (std::int64_t k = 0; k < values; ++k) feats.setValue(k, found->value(k));
  const platform::DictionaryFeatureProvider scored =
      models_.scorer->prediction(platform::DictionaryFeatureProvider({{fsmnFeatures::feats, feats}}));
  const std::optional<platform::MultiArray> scores = scored.featureValue(fsmnFeatures::scores);
  if (!scores) throw ASRError::processingFailed("FSMN-VAD scorer produced no `scores`");
  // Drops the scores of the padding rows, which would otherwise be joined in as real frames.
  const std::int64_t available = scores->rank() >= 2 ? std::min(used, scores->shape()[1]) : 0;
  std::vector<float> silence(static_cast<std::size_t>(available));
  for (std::int64_t i = 0; i < available; ++i)
    silence[static_cast<std::size_t>(i)] = static_cast<float>(scores->value({0, i, 0}));
  return silence;
}

}  // namespace rivulet
