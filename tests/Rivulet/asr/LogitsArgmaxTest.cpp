#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/LogitsArgmax.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

MultiArray logits(const std::vector<std::vector<float>>& frames, MultiArrayDataType type) {
  MultiArray array({1, static_cast<std::int64_t>(frames.size()), static_cast<std::int64_t>(frames[0].size())},
                   type);
  std::int64_t i = 0;
  for (const auto& frame : frames)
    for (const float value : frame) array.setValue(i++, value);
  return array;
}

TEST(LogitsArgmaxTest, EachFramesBestIdWithTheLowestOnTies) {
  const std::vector<std::vector<float>> frames{{0.1f, 0.9f, 0.2f}, {0.5f, 0.5f, 0.1f}, {-3.0f, -2.0f, -1.0f}};
  for (const auto type : {MultiArrayDataType::float32, MultiArrayDataType::float16}) {
    const auto array = logits(frames, type);
    EXPECT_EQ(LogitsArgmax::argmaxPerFrame(array, 3), (std::vector<std::int64_t>{1, 0, 2}));
    EXPECT_EQ(LogitsArgmax::argmaxPerFrame(array, 1), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(LogitsArgmax::argmaxPerFrame(array, 0).empty());
  }
}

TEST(LogitsArgmaxTest, FramesFollowTheSecondStride) {
  // Two frames of two ids, each frame padded to four values.
  std::vector<float> storage{0.0f, 1.0f, 9.0f, 9.0f, 1.0f, 0.0f, 9.0f, 9.0f};
  const MultiArray padded(storage.data(), {1, 2, 2}, MultiArrayDataType::float32, {8, 4, 1});
  EXPECT_EQ(LogitsArgmax::argmaxPerFrame(padded, 2), (std::vector<std::int64_t>{1, 0}));
}

TEST(LogitsArgmaxTest, ArraysThatCannotGiveTheFramesAreRefused) {
  const struct {
    const char* name;
    MultiArray array;
    std::int64_t frames;
  } cases[] = {
      {"two dimensions", MultiArray({2, 3}, MultiArrayDataType::float32), 1},
      {"fewer frames", MultiArray({1, 2, 3}, MultiArrayDataType::float32), 3},
      {"no vocabulary", MultiArray({1, 2, 0}, MultiArrayDataType::float32), 1},
      {"integers", MultiArray({1, 2, 3}, MultiArrayDataType::int32), 1},
      {"negative count", MultiArray({1, 2, 3}, MultiArrayDataType::float32), -1},
  };
  for (const auto& c : cases)
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(c.array, c.frames), ASRError) << c.name;
}

}  // namespace
}  // namespace rivulet
