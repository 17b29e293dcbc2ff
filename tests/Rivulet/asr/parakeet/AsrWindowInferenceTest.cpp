// Padding a window's samples to whole encoder frames.
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrWindowInference.hpp"

namespace rivulet {
namespace {

TEST(AsrWindowInferenceTest, FrameAlignmentPadsToWholeFramesWithinOneWindow) {
  struct Case {
    std::size_t samples;
    bool allow;
    std::int64_t aligned;
  };
  // A frame is 1280 samples: 1281 needs two frames, 2560, and 239000 needs 187, 239360. For 239361
  // the next whole frame ends at 240640, beyond the 240000 samples of one window, so the audio is
  // left as it is.
  const Case cases[] = {{1281, true, 2560},
                        {2560, true, 2560},
                        {1281, false, 1281},
                        {239361, true, 239361},
                        {239000, true, 239360}};
  for (const Case& c : cases) {
    const auto [samples, length] =
        AsrWindowInference::frameAlignedAudio(std::vector<float>(c.samples, 1.0f), c.allow);
    EXPECT_EQ(length, c.aligned) << c.samples;
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), c.aligned);
  }
}

}  // namespace
}  // namespace rivulet
