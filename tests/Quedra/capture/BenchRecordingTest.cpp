/*
 * Drives a BenchRecording by appending silence to the CaptureWriter it was given, then checks what
 * reached its consumers and the file. The levels must stay at -160 dB before, during and after the
 * run.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/BenchRecording.hpp"
#include "Quedra/capture/ReplayAudio.hpp"
#include "tests/Quedra/capture/CaptureTestAudio.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::LivePreviewBench {
namespace {

TEST(BenchRecordingTest, ReplayedBuffersReachTheConsumersAndTheFileWithoutLevels) {
  testing_support::TemporaryDirectory folder;
  const auto file = folder / "quedra-bench-replay.wav";
  const auto writer = std::make_shared<CaptureWriter>(file);
  BenchRecording recording(writer);
  const AudioLevels none{-160, -160};
  EXPECT_EQ(recording.levels(), none);

  std::size_t received = 0;
  std::size_t removedReceived = 0;
  recording.addConsumer([&](std::span<const float> samples) { received += samples.size(); });
  const auto removed =
      recording.addConsumer([&](std::span<const float> samples) { removedReceived += samples.size(); });
  // Removed before any audio is appended, so its count must stay at zero.
  recording.removeConsumer(removed);
  for (const auto& buffer : silence(0.5)) writer->append(buffer);
  EXPECT_EQ(recording.levels(), none);
  recording.stop();
  // A second stop must be harmless: the counts and the file are checked after both.
  recording.stop();

  EXPECT_EQ(recording.levels(), none);
  // Half a second at 16 kHz is 8000 frames.
  EXPECT_EQ(received, 8000u);
  EXPECT_EQ(removedReceived, 0u);
  EXPECT_EQ(testing_audio::readWav(file).samples.size(), 8000u);
}

}  // namespace
}  // namespace quedra::LivePreviewBench
