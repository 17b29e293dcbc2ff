/*
 * Turns queued audio into model inputs in two stages, each with its own overlapping chunk queue.
 * Whole audio windows become log-mel frames, normalised by a running mean, and these fill the mel
 * queue; emitNextChunk() then pops one mel window and loads it with its slice of the decoder mask.
 * The queues, the mean and the mask position together describe one point in the stream, so
 * snapshot, rollback and reset treat them as a unit under the lock.
 */
#include "Rivulet/diarization/lseend/LSEENDFeatureProvider.hpp"

#include <algorithm>

#include "Rivulet/audio/AudioConverter.hpp"

namespace rivulet {
namespace {

// 1 / ln 10, which turns natural logarithms into base 10: the floor of 1e-10 has a natural log of
// about -23.03 and becomes -10.
constexpr float kLog10Scale = 0.43429446f;

// convDelay zeros followed by one chunk of ones. emitNextChunk() slides a chunk-long window over
// it and then stays on the ones.
std::vector<float> maskOf(const LSEENDMetadata& m) {
  std::vector<float> mask(static_cast<std::size_t>(m.convDelay), 0.0f);
  mask.insert(mask.end(), static_cast<std::size_t>(m.chunkSize), 1.0f);
  return mask;
}

AudioMelSpectrogram::Settings frontEnd(const LSEENDMetadata& m) {
  AudioMelSpectrogram::Settings settings;
  settings.sampleRate = static_cast<int>(m.sampleRate);
  settings.nMels = static_cast<int>(m.nMels);
  settings.nFFT = static_cast<int>(m.nFFT());
  settings.hopLength = static_cast<int>(m.hopLength);
  settings.winLength = static_cast<int>(m.winLength);
  settings.preemph = 0;
  settings.padTo = 1;
  settings.logFloor = 1e-10f;
  settings.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
  settings.windowPeriodic = true;
  return settings;
}

// Chunk, left context, right context and values per frame. The window fits one splice of 2 *
// contextSize + 1 frames for each output frame: with contextSize 7, subsampling 10 and chunkSize
// 10 it is 100 + 7 - 2 = 105 frames, or 9 * 10 + 15. The right context may be negative, as here.
StreamingChunkQueue melQueueOf(const LSEENDMetadata& m) {
  return StreamingChunkQueue(m.subsampling * m.chunkSize, m.contextSize, m.contextSize - m.subsampling + 1,
                             m.nMels);
}

// The contexts add nFFT - hopLength samples, so a window yields exactly subsampling * chunkSize
// mel frames without padding. With an FFT of 256, a hop of 80 and 100 frames, 8000 + 128 + 48 =
// 8176 samples give (8176 - 256) / 80 + 1 = 100.
StreamingChunkQueue audioQueueOf(const LSEENDMetadata& m) {
  return StreamingChunkQueue(m.subsampling * m.chunkSize * m.hopLength, m.nFFT() / 2,
                             m.nFFT() / 2 - m.hopLength, 1);
}

}  // namespace

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& metadata)
    : metadata_(metadata),
      decoderMask_(maskOf(metadata)),
      flushSampleCount_(metadata.hopLength *
                            (metadata.contextSize + metadata.convDelay * metadata.subsampling) +
                        metadata.nFFT() / 2),
      mel_(std::make_unique<AudioMelSpectrogram>(frontEnd(metadata))),
      input_(metadata),
      melQueue_(melQueueOf(metadata)),
      audioQueue_(audioQueueOf(metadata)),
      cmnMean_(static_cast<std::size_t>(metadata.nMels), 0.0f) {}

std::int64_t LSEENDFeatureProvider::readyChunks() const {
  platform::MutexLock lock(mutex_);
  return melQueue_.readyChunks();
}

void LSEENDFeatureProvider::processAudioQueue() {
  const auto windows = audioQueue_.popAllChunks();
  if (!windows) return;
  auto result = mel_->computeFlatTransposed(*windows, 0, AudioMelSpectrogram::PaddingMode::prePadded);
  const auto bands = static_cast<std::size_t>(metadata_.nMels);
  auto& values = result.mel;
  values.resize(static_cast<std::size_t>(result.melLength) * bands);
  for (std::size_t at = 0; at < values.size(); at += bands) {
    ++cmnCount_;
    // The mean includes the current frame. Values 2 and then 4 give means 2 and 3 and outputs 0
    // and 1, so the first frame after a reset is all zeros.
    const float w = 1.0f / static_cast<float>(cmnCount_);
    for (std::size_t m = 0; m < bands; ++m) {
      const float x = values[at + m] * kLog10Scale;
      cmnMean_[m] += w * (x - cmnMean_[m]);
      values[at + m] = x - cmnMean_[m];
    }
  }
  melQueue_.append(values);
}

void LSEENDFeatureProvider::enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate,
                                         bool eagerPreprocessing) {
  std::vector<float> converted;
  const bool resample =
      sampleRate && *sampleRate != static_cast<double>(metadata_.sampleRate) && !samples.empty();
  if (resample) {
    converted =
        AudioConverter(static_cast<double>(metadata_.sampleRate), false).resample(samples, *sampleRate);
  }
  // The lock is taken after resampling, so a conversion error leaves the queue untouched and a
  // long conversion does not block other callers.
  platform::MutexLock lock(mutex_);
  audioQueue_.append(resample ? std::span<const float>(converted) : samples);
  if (eagerPreprocessing) processAudioQueue();
}

std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& path) {
  // The whole file is queued before anything drains it, so it is held whole: one longer than
  // AudioConverter::kMaxFileSeconds is refused (AudioConverterError::fileTooLong). The
  // diarizer's file entry streams instead.
  const auto samples =
      AudioConverter(static_cast<double>(metadata_.sampleRate), false).resampleAudioFile(path);
  platform::MutexLock lock(mutex_);
  audioQueue_.append(samples);
  processAudioQueue();
  return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
  platform::MutexLock lock(mutex_);
  audioQueue_.appendRepeated(0.0f, flushSampleCount_);
  const std::int64_t chunk = audioQueue_.chunkFloats();
  // Samples past the last whole chunk, once the context is set aside. With a chunk of 8000 and a
  // remainder of 7712, 288 zeros follow; the outer modulo keeps a remainder of 0 from adding a
  // whole chunk.
  const std::int64_t r =
      std::max<std::int64_t>(0, audioQueue_.unreadFloats() - audioQueue_.contextFloats()) % chunk;
  audioQueue_.appendRepeated(0.0f, (chunk - r) % chunk);
  if (flush) processAudioQueue();
}

LSEENDInput* LSEENDFeatureProvider::emitNextChunk() {
  platform::MutexLock lock(mutex_);
  // Picks up audio that was queued without eager preprocessing.
  processAudioQueue();
  const auto window = melQueue_.popNextChunk();
  if (!window) return nullptr;
  const std::int64_t frames = metadata_.chunkSize;
  const auto maskCount = static_cast<std::int64_t>(decoderMask_.size());
  // The window's end moves on by a chunk and stops at the mask's end. With chunkSize 10 and
  // convDelay 25 the ends are 10, 20, 30 and 35, and the warm-up counts passed below are 10, 10, 5
  // and 0. The mask is at least one chunk long, so the window never starts before it.
  const std::int64_t end = std::min(decoderMaskEnd_ + frames, maskCount);
  decoderMaskEnd_ = end;
  const std::span<const float> mask(decoderMask_.data() + (end - frames), static_cast<std::size_t>(frames));
  input_.loadInputs(*window, mask, std::min(frames, maskCount - end));
  return &input_;
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
  platform::MutexLock lock(mutex_);
  return Snapshot{input_.state.copy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

// With keepingState the model's recurrent state stays as the later audio left it, while the
// queues, mean and mask position go back.
void LSEENDFeatureProvider::rollback(Snapshot snapshot, bool keepingState) {
  platform::MutexLock lock(mutex_);
  if (!keepingState) input_.state = std::move(snapshot.state);
  melQueue_ = std::move(snapshot.melQueue);
  audioQueue_ = std::move(snapshot.audioQueue);
  cmnMean_ = std::move(snapshot.cmnMean);
  cmnCount_ = snapshot.cmnCount;
  decoderMaskEnd_ = snapshot.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
  platform::MutexLock lock(mutex_);
  std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
  cmnCount_ = 0;
  decoderMaskEnd_ = 0;
  audioQueue_.reset();
  melQueue_.reset();
  input_.resetState();
}

}  // namespace rivulet
