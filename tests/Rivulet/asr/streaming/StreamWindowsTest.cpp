#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Rivulet/asr/streaming/StreamWindows.hpp"

namespace rivulet {
namespace {

std::vector<float> chirp(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = 0.4f * static_cast<float>(std::sin(0.00002 * static_cast<double>(i * i)));
  return samples;
}

// Window after window, the frames are those of the whole stream at once, each exactly once:
// the first window's from its start, a later window's from the frame after its start.
TEST(StreamWindowsTest, WindowsTileTheWholeStreamsFrames) {
  const struct { std::size_t first, window; } cases[] = {{1280, 2560}, {3840, 5120}, {16640, 17920}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.window);
    const std::vector<float> audio = chirp(row.first + 3 * row.window + 400);
    AudioMelSpectrogram front(AudioMelSpectrogram::Settings{});
    const AudioMelSpectrogram::FlatResult whole = front.computeFlat(audio);
    StreamWindows windows(row.first, row.window, 128);
    std::size_t start = 0;
    std::int64_t next = 0;  // the whole stream's next frame
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(windows.atStreamStart(), k == 0);
      const std::size_t length = windows.nextWindowSamples();
      EXPECT_EQ(length, k == 0 ? row.first : row.window);
      EXPECT_EQ(windows.samplesNeeded(), length + StreamWindows::kLookaheadSamples);
      const std::span<const float> rest = std::span(audio).subspan(start);
      const platform::MultiArray mel = windows.melFrames(rest);
      const std::int64_t frames = mel.shape()[2];
      EXPECT_EQ(frames, static_cast<std::int64_t>(length / 160) + (k == 0 ? 1 : 0));
      for (std::int64_t b = 0; b < 128; b += 13)
        for (std::int64_t f = 0; f < frames; ++f)
          ASSERT_EQ(mel.value({0, b, f}), whole.mel[static_cast<std::size_t>(b * whole.numFrames + next + f)])
              << k << " " << b << " " << f;
      next += frames;
      windows.advance(rest);
      start += length;
    }
    windows.reset();
    EXPECT_TRUE(windows.atStreamStart());
  }
}

TEST(StreamWindowsTest, AWindowWaitsForItsLookAheadAndTheEndIsFollowedBySilence) {
  StreamWindows windows(1280, 2560, 128);
  std::vector<float> buffer(1279, 0.1f);
  EXPECT_THROW(windows.melFrames(buffer), std::invalid_argument);
  windows.padToWindow(buffer);
  EXPECT_EQ(buffer.size(), 1480u);
  EXPECT_EQ(buffer[1279], 0.0f);
  EXPECT_EQ(windows.melFrames(buffer).shape(), (std::vector<std::int64_t>{1, 128, 9}));
  for (const auto& [first, window] : {std::pair{1000u, 2560u}, std::pair{1280u, 160u}, std::pair{0u, 2560u}})
    EXPECT_THROW(StreamWindows(first, window, 128), std::invalid_argument) << first << " " << window;
}

}  // namespace
}  // namespace rivulet
