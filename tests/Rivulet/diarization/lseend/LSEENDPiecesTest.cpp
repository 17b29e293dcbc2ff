/*
 * Checks the parts around an LS-EEND model: metadata parsed from JSON, the state tensors and input
 * buffers sized by it, and the queue that cuts a stream of floats into overlapping windows. The
 * metadata, state and input tests start from the one JSON text kSnake, so a number changed there
 * changes the expected shapes, counts and messages. The queue test needs no metadata and uses
 * numbers small enough to follow by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"
#include "Rivulet/diarization/lseend/LSEENDState.hpp"
#include "Rivulet/diarization/lseend/StreamingChunkQueue.hpp"

namespace rivulet {
namespace {

// SizesNoModelCanHaveAreRefused edits this text by looking for a quoted key, a colon and one
// space, so that spacing must stay.
const char* kSnake =
    R"({"chunk_size": 10, "frame_duration_seconds": 0.1, "max_speakers": 4, "sample_rate": 8000,
  "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 24, "context_size": 7, "subsampling": 10,
  "conv_delay": 8, "n_units": 256, "n_heads": 4, "enc_n_layers": 4, "dec_n_layers": 2, "conv_kernel_size": 15})";

TEST(LSEENDMetadataTest, EitherSpellingDecodesAndTheDerivedSizesFollow) {
  const auto snake = LSEENDMetadata::fromJson(kSnake);
  const auto plain =
      LSEENDMetadata::fromJson(R"({"chunkSize": 10, "frameDurationSeconds": 0.1, "maxSpeakers": 4,
    "sampleRate": 8000, "maxNspks": 6, "hopLength": 80, "winLength": 200, "nMels": 24, "contextSize": 7,
    "subsampling": 10, "convDelay": 8, "nUnits": 256, "nHeads": 4, "encNLayers": 4, "decNLayers": 2,
    "convKernelSize": 15})");
  EXPECT_EQ(snake.maxNspks, plain.maxNspks);
  EXPECT_EQ(snake.encNLayers, plain.encNLayers);
  EXPECT_EQ(snake.convKernelSize, 15);
  EXPECT_EQ(snake.melFrames(), 105);
  EXPECT_EQ(snake.headDim(), 64);
  // nFFT() gives the smallest power of two not below the window: 400 gives 512, 512 stays, 513
  // moves up to 1024. It follows a winLength changed after parsing.
  for (const auto& [win, fft] :
       std::vector<std::pair<int, int>>{{400, 512}, {512, 512}, {513, 1024}, {1, 1}}) {
    auto m = snake;
    m.winLength = win;
    EXPECT_EQ(m.nFFT(), fft) << win;
  }
  const LSEENDState state(snake);
  // The shapes come from the metadata: 4 encoder layers, 4 heads of 256 / 4 = 64 values, a kernel
  // of 15, and for the decoder 2 layers and 6 speakers.
  EXPECT_EQ(state.encRetKv.shape(), (std::vector<std::int64_t>{4, 1, 4, 64, 64}));
  EXPECT_EQ(state.encConvCache.shape(), (std::vector<std::int64_t>{4, 1, 15, 256}));
  EXPECT_EQ(state.cnnWindow.shape(), (std::vector<std::int64_t>{1, 256, 16}));
  EXPECT_EQ(state.decRetKv.shape(), (std::vector<std::int64_t>{2, 6, 4, 64, 64}));
  auto copy = state.copy();
  copy.encRetScale.setValue(0, 5);
  EXPECT_EQ(state.encRetScale.value(0), 0);

  // Each of the six tensors, under a name of its own, is copied deep and zeroed by reset().
  for (const auto& [name, tensor] : copy.namedTensors()) tensor->setValue(tensor->count() - 1, 2);
  // Taken before the reset: its last elements must still be 2 while those of copy are 0, which
  // fails if the two share storage.
  const auto kept = copy.copy();
  copy.reset();
  std::set<std::string> names;
  std::set<const platform::MultiArray*> tensors;
  for (std::size_t i = 0; i < kept.namedTensors().size(); ++i) {
    const auto [name, tensor] = kept.namedTensors()[i];
    names.insert(name);
    tensors.insert(tensor);
    EXPECT_EQ(tensor->value(tensor->count() - 1), 2) << name;
    EXPECT_EQ(copy.namedTensors()[i].second->value(tensor->count() - 1), 0) << name;
  }
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(tensors.size(), 6u);
}

TEST(LSEENDMetadataTest, SizesNoModelCanHaveAreRefused) {
  auto with = [](const std::string& key, const std::string& value) {
    std::string text = kSnake;
    // The value starts after the key, two quotes, a colon and a space, hence key.size() + 4. For
    // n_heads that is 11 characters on, where the 4 before the comma becomes 0.
    const auto at = text.find("\"" + key + "\": ") + key.size() + 4;
    return text.replace(at, text.find_first_of(",}", at) - at, value);
  };
  // 4000000000 does not fit a 32-bit int, the quoted 80 is a string, and context_size 3 shows that
  // being positive is not enough.
  const std::vector<std::string> cases = {
      with("n_heads", "0"),
      with("conv_delay", "-1"),
      with("context_size", "-2"),
      with("chunk_size", "0"),
      with("n_units", "4000000000"),
      with("hop_length", "\"80\""),
      with("context_size", "3"),
      "[1, 2]",
      "not json",
      R"({"chunk_size": 10})",
  };
  for (const auto& text : cases) {
    try {
      LSEENDMetadata::fromJson(text);
      FAIL() << text;
    } catch (const LSEENDError& error) {
      EXPECT_EQ(error.kind(), LSEENDError::Kind::initializationFailed) << text;
    }
  }
}

TEST(LSEENDInputTest, LoadingChecksCountsAndCountsWarmUp) {
  const auto metadata = LSEENDMetadata::fromJson(kSnake);
  LSEENDInput input(metadata);
  const std::vector<float> mel(static_cast<std::size_t>(105 * 24), 1.0f);
  std::vector<float> mask = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
  input.loadInputs(mel, mask);
  EXPECT_EQ(input.warmupFrames, 3);
  mask.push_back(1);
  try {
    input.loadInputs(mel, mask);
    FAIL();
  } catch (const LSEENDError& error) {
    EXPECT_STREQ(error.what(), "Input size mismatch: new=11 expected=10");
  }
}

TEST(StreamingChunkQueueTest, WindowsOverlapByTheirContext) {
  // The queue starts with 2 zeros of context, so 5 values complete the first window of 7. A pop
  // moves on by 4 and leaves 3, 4 and 5 to open the next window.
  StreamingChunkQueue queue(4, 2, 1, 1);
  EXPECT_EQ(queue.unreadFloats(), 2);
  EXPECT_EQ(queue.readyChunks(), 0);
  const std::vector<float> values = {1, 2, 3, 4, 5};
  queue.append(values);
  EXPECT_TRUE(queue.hasChunk());
  EXPECT_EQ(queue.readyChunks(), 1);
  const auto window = queue.popNextChunk();
  ASSERT_TRUE(window);
  EXPECT_EQ(std::vector<float>(window->begin(), window->end()), (std::vector<float>{0, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(queue.unreadFloats(), 3);
  EXPECT_FALSE(queue.popNextChunk());

  // The 3 floats left and 12 nines make 15: three steps of 4 plus 3 of context, which stay unread
  // after the pop.
  queue.appendRepeated(9, 12);
  const auto all = queue.popAllChunks();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3u * 4 + 3);
  EXPECT_EQ(queue.unreadFloats(), queue.contextFloats());
  queue.reset();
  EXPECT_EQ(queue.unreadFloats(), 2);
  EXPECT_FALSE(queue.isEmpty());
}

}  // namespace
}  // namespace rivulet
