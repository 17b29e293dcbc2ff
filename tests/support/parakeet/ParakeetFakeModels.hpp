// C++ fakes of the Parakeet decoder and joint models for decoder-logic tests and the
// decoding benchmark: no TorchScript, answers computed by a function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/ml/FakeModel.hpp"

namespace testing_support::parakeet {

struct JointAnswer {
  std::int64_t tokenId = 0;
  std::int64_t durationClass = 1;
  float probability = 0.9f;
  std::optional<std::vector<std::int64_t>> topKIds{};
  std::optional<std::vector<float>> topKLogits{};
};

// (frame: element 0 of "encoder_step", lastFed: element 0 of "decoder_step") -> answer.
// Paired with the fake decoder (or the counting TorchScript decoder), `lastFed` is the
// last token the prediction network was run on.
using JointScript = std::function<JointAnswer(std::int64_t frame, std::int64_t lastFed)>;

// A joint over [1, hiddenSize, 1] encoder steps answering with `script`.
std::shared_ptr<FakeModel> makeFakeJoint(JointScript script, std::int64_t hiddenSize = 1024);

// A prediction network that echoes the token it is fed in element 0 of "decoder" and adds
// 1 to every element of "h_in" (so the hidden state counts its runs).
std::shared_ptr<FakeModel> makeFakeDecoder(std::int64_t layers = 2);

// The hidden state's element 0: how many runs a counting decoder made since it was zeroed.
std::int64_t decoderRuns(const platform::MultiArray& hiddenState);

}  // namespace testing_support::parakeet
