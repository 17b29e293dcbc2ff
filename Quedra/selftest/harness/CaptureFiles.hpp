// Audio for the capture checks and the audio-path mode: temporary recording files, sine
// buffers, the capture writer fed by hand, and files read back into buffers.
#pragma once

#include <filesystem>
#include <vector>

#include "Quedra/capture/AudioRecording.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace quedra::selftest {

// A fresh path "quedra-smoke-<uuid>.wav" in the temporary folder; nothing is created.
std::filesystem::path recordingFile();

// `count` buffers of `frames` frames each of a sine of `amplitude` (0...1) at 440 Hz,
// `channels` channels, interleaved float at `sampleRate`.
std::vector<platform::PcmBuffer> sineBuffers(int count, std::size_t frames, double sampleRate, int channels,
                                             float amplitude);

// Feeds `buffers` through a new CaptureWriter into `file` on the capture queue, with
// `consumer` registered (when given), and finishes it. Throws the writer's errors.
void writeCapture(const std::filesystem::path& file, const std::vector<platform::PcmBuffer>& buffers,
                  AudioRecording::Consumer consumer = nullptr);

// The audio file at `file` in buffers of up to one second, in its processing format.
std::vector<platform::PcmBuffer> fileBuffers(const std::filesystem::path& file);

// The samples of a 16 kHz mono file written by the capture writer.
std::vector<float> readCapture(const std::filesystem::path& file);

}  // namespace quedra::selftest
