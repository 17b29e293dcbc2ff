#include <gtest/gtest.h>

#include <cmath>
#include <span>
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

// A stream ending anywhere, its end decoded at the true length: the frames are the whole
// stream's at once, each exactly once and none past them, as the publisher's last chunk
// runs unpadded, and the frame on the last whole hop is masked to zeros as the publisher's
// front end, counting floor(N / 160) frames, masks it; the samples after the last whole hop
// stay buffered. Padded to whole windows instead, the last window gives frames the stream
// does not have.
TEST(StreamWindowsTest, TheStreamsEndGivesTheWholeStreamsFramesAtTheTrueLength) {
  const struct {
    const char* name;
    std::size_t length;
    bool trueLength;
    std::size_t left;
  } cases[] = {
      {"shorter than the first window", 1000, true, 40},
      {"less than a hop after the first window", 1280 + 37, true, 37},
      {"a window without its look-ahead, then part of a hop", 1280 + 2560 + 100, true, 100},
      {"six hops and a part into a window", 1280 + 2 * 2560 + 1000, true, 40},
      {"one sample short of a window", 1280 + 2560 + 2559, true, 159},
      {"padded", 1280 + 2 * 2560 + 1000, false, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<float> buffer = chirp(row.length);
    AudioMelSpectrogram front(AudioMelSpectrogram::Settings{});
    const AudioMelSpectrogram::FlatResult whole = front.computeFlat(buffer);
    // The publisher's frames: one centred on each whole hop of the stream, and on its start.
    const auto streamFrames = static_cast<std::int64_t>(row.length / 160 + 1);
    ASSERT_GE(whole.melLength, streamFrames);
    StreamWindows windows(1280, 2560, 128);
    std::vector<platform::MultiArray> got;
    while (buffer.size() >= windows.samplesNeeded()) {
      got.push_back(windows.melFrames(buffer));
      const std::size_t window = windows.nextWindowSamples();
      windows.advance(buffer);
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(window));
    }
    windows.decodeStreamEnd(buffer, row.trueLength, [&](std::span<const float> audio, bool last) {
      EXPECT_EQ(last, row.trueLength && audio.size() < windows.nextWindowSamples());
      got.push_back(last ? windows.lastFrames(audio) : windows.melFrames(audio));
      if (last) return windows.advanceLast(audio);
      const std::size_t window = windows.nextWindowSamples();
      windows.advance(audio);
      return window;
    });
    EXPECT_EQ(buffer.size(), row.left);
    std::int64_t next = 0;
    for (const platform::MultiArray& mel : got) {
      const std::int64_t frames = mel.shape()[2];
      for (std::int64_t f = 0; f < frames && next + f < streamFrames; ++f) {
        const bool masked = row.trueLength && next + f == streamFrames - 1;
        for (std::int64_t b = 0; b < 128; b += 13)
          ASSERT_NEAR(mel.value({0, b, f}),
                      masked ? 0.0f : whole.mel[static_cast<std::size_t>(b * whole.numFrames + next + f)],
                      1e-3)
              << next + f << " " << b;
      }
      next += frames;
    }
    if (row.trueLength)
      EXPECT_EQ(next, streamFrames);
    else
      EXPECT_GT(next, streamFrames);
  }
}

TEST(StreamWindowsTest, AWindowWaitsForItsLookAheadAndTheEndIsFollowedBySilence) {
  StreamWindows windows(1280, 2560, 128);
  std::vector<float> buffer(1279, 0.1f);
  EXPECT_THROW(windows.melFrames(buffer), std::invalid_argument);
  windows.padToWindow(buffer);
  EXPECT_EQ(buffer.size(), 1480u);
  for (std::size_t i = 1279; i < buffer.size(); ++i)  // silence once pre-emphasized
    ASSERT_FLOAT_EQ(buffer[i] - 0.97f * buffer[i - 1], 0.0f) << i;
  EXPECT_EQ(windows.melFrames(buffer).shape(), (std::vector<std::int64_t>{1, 128, 9}));
  for (const auto& [first, window] : {std::pair{1000u, 2560u}, std::pair{1280u, 160u}, std::pair{0u, 2560u}})
    EXPECT_THROW(StreamWindows(first, window, 128), std::invalid_argument) << first << " " << window;
}

// Only windows whose look-ahead has arrived are decoded, each from its start, and a window
// whose decode throws stays at the buffer's start for the next call.
TEST(StreamWindowsTest, WholeWindowsAreDecodedWhileTheirLookAheadIsBuffered) {
  StreamWindows windows(1280, 2560, 128);
  const std::vector<float> audio = chirp(1280 + 2560 + 2560 + 100);
  std::vector<float> buffer = audio;
  std::vector<float> starts;
  bool failing = true;
  const auto decode = [&](std::span<const float> window, bool last) -> std::size_t {
    EXPECT_FALSE(last);
    if (starts.size() == 1 && failing) throw std::runtime_error("model call failed");
    starts.push_back(window[0]);
    const std::size_t consumed = windows.nextWindowSamples();
    windows.advance(window);
    return consumed;
  };
  EXPECT_THROW(windows.decodeWholeWindows(buffer, decode), std::runtime_error);
  ASSERT_EQ(starts, std::vector<float>{audio[0]});
  EXPECT_EQ(buffer.size(), audio.size() - 1280);
  EXPECT_EQ(buffer.front(), audio[1280]) << "the failed window stays first";
  failing = false;
  windows.decodeWholeWindows(buffer, decode);
  EXPECT_EQ(starts, (std::vector<float>{audio[0], audio[1280]}));
  EXPECT_EQ(buffer.size(), 2560u + 100u) << "the last window waits for its look-ahead";
  EXPECT_LT(buffer.size(), windows.samplesNeeded());
}

}  // namespace
}  // namespace rivulet
