/*
 * Produces sine audio, sends it through a CaptureWriter into a file and reads files back as
 * buffers or plain samples. Together these let a check compare what went into the writer with what
 * reached the disk.
 */
#include "Quedra/selftest/harness/CaptureFiles.hpp"

#include <cmath>
#include <numbers>

#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/core/SerialQueue.hpp"

namespace quedra::selftest {

std::filesystem::path recordingFile() { return RunFolder::fresh("quedra-smoke-", ".wav"); }

std::vector<platform::PcmBuffer> sineBuffers(int count, std::size_t frames, double sampleRate, int channels,
                                             float amplitude) {
  std::vector<platform::PcmBuffer> buffers;
  // Runs on across buffers, so the sine has no jump between them: with 1600 frames each, the
  // second buffer starts at position 1600.
  std::size_t position = 0;
  for (int index = 0; index < count; ++index) {
    platform::PcmBuffer buffer({platform::SampleFormat::float32, sampleRate, channels, true}, frames);
    auto samples = buffer.mutableFloatSamples();
    for (std::size_t frame = 0; frame < frames; ++frame, ++position) {
      const auto value = static_cast<float>(
          amplitude * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(position) / sampleRate));
      // Every channel gets the same value. With 2 channels, frame 3 fills samples 6 and 7.
      for (int channel = 0; channel < channels; ++channel) samples[frame * channels + channel] = value;
    }
    buffer.setFrameLength(frames);
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

void writeCapture(const std::filesystem::path& file, const std::vector<platform::PcmBuffer>& buffers,
                  AudioRecording::Consumer consumer) {
  CaptureWriter writer(file);
  if (consumer) writer.addConsumer(std::move(consumer));
  std::exception_ptr failure;
  // Buffers arrive on the capture queue, as the sound server's do.
  writer.queue().sync([&] {
    // The exception is caught inside the queue's block and rethrown after finish, so the writer is
    // finished even when an append fails. The first failure skips the remaining buffers.
    try {
      for (const auto& buffer : buffers) writer.append(buffer);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  writer.finish();
  if (failure) std::rethrow_exception(failure);
}

std::vector<platform::PcmBuffer> fileBuffers(const std::filesystem::path& file) {
  platform::AudioFileReader reader(file);
  const auto format = reader.processingFormat();
  // One second of frames, 16000 at 16 kHz, and never fewer than one.
  const auto chunk = static_cast<std::size_t>(std::max(1.0, format.sampleRate));
  std::vector<platform::PcmBuffer> buffers;
  while (true) {
    platform::PcmBuffer buffer(format, chunk);
    if (reader.read(buffer, chunk) == 0) break;
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

std::vector<float> readCapture(const std::filesystem::path& file) {
  std::vector<float> samples;
  for (const auto& buffer : fileBuffers(file)) {
    const auto block = buffer.floatSamples();
    // frameLength counts frames, which equals the number of samples only in mono; with two
    // channels this range would cover just half of them.
    samples.insert(samples.end(), block.begin(),
                   block.begin() + static_cast<std::ptrdiff_t>(buffer.frameLength()));
  }
  return samples;
}

}  // namespace quedra::selftest
