// A text-decoder model for decoding tests, behind the model interface: at every call it
// predicts the token its script gives for the fed token's cache position (one high logit),
// returns key and value updates that name the position (row j of position p holds
// p + 1 + j / 4, values the negative), and a one-hot alignment row. It records what each
// call saw of the cache and masks. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Susurra/decoder/TextDecoder.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace susurra::test {

struct ScriptedPrediction {
  std::int64_t token = 50257;
  // The logit of `token`; every other logit is 0, so 0 gives a uniform distribution.
  float logit = 20.0f;
  // The alignment row's hot column; -1 gives min(position, window − 1).
  std::int64_t frame = -1;
};

// What one call saw.
struct ScriptedCall {
  std::int64_t inputId = 0;
  std::int64_t cacheLength = 0;
  std::int64_t usablePositions = 0;  // padding-mask entries equal to 0
  std::int64_t updatePosition = -1;  // the only 1 of the update mask (-1: none or several)
  std::vector<float> keyRow0;        // key cache row 0 at positions 0 ..< cacheLength
  std::vector<float> keyRowLast;     // key cache last row at positions 0 ..< cacheLength
  // With a window state: the calls made with this call's state before it (-1: no state).
  std::int64_t earlierCallsInWindow = -1;
};

struct ScriptedDecoderSetup {
  std::int64_t embedDim = 4;
  std::int64_t maxLength = 224;
  std::int64_t window = 8;
  std::int64_t vocabulary = 51865;
  bool withAlignment = true;
  // Declares a window state (as a decoder that keeps a window's cross-attention does): one
  // counter of the calls made with it.
  bool withWindowState = false;
  // The prediction at a cache position given the fed token.
  std::function<ScriptedPrediction(std::int64_t position, std::int64_t inputId)> script =
      [](std::int64_t, std::int64_t) { return ScriptedPrediction{}; };
};

class ScriptedDecoderModel {
 public:
  explicit ScriptedDecoderModel(ScriptedDecoderSetup setup);

  const std::shared_ptr<testing_support::FakeModel>& model() const { return model_; }
  std::vector<ScriptedCall> calls() const;
  // An encoder output of the decoder's window: [1, embedDim, 1, window] zeros.
  platform::MultiArray encoderOutput() const;

  // A text decoder holding this model and a fake tokenizer.
  std::shared_ptr<TextDecoder> makeDecoder(
      std::shared_ptr<const FakeWhisperTokenizer> tokenizer = nullptr) const;

 private:
  platform::FeatureDictionary answer(const platform::FeatureProvider& input,
                                     testing_support::FakeModelState* state);

  ScriptedDecoderSetup setup_;
  std::shared_ptr<testing_support::FakeModel> model_;
  mutable std::mutex mutex_;
  std::vector<ScriptedCall> calls_;
};

// A script from a table: position → token; positions past the table predict end of text.
std::function<ScriptedPrediction(std::int64_t, std::int64_t)> tokenTable(std::vector<std::int64_t> tokens,
                                                                         float logit = 20.0f);

}  // namespace susurra::test
