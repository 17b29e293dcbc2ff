/*
 * Answers each decoder call from a script and keeps a record of what the call was handed. The
 * constructor describes the features and routes predictions to answer(), which reads the inputs,
 * stores a ScriptedCall, asks the script for a token and builds the output arrays. Tests get a
 * decoder from makeDecoder(), run it, then compare calls() with what the decoding loop should have
 * fed. Decoders made from one object share its model, and so its record.
 */
#include "tests/Susurra/support/ScriptedDecoderModel.hpp"

#include "platform/ml/Float16.hpp"

namespace susurra::test {

using platform::MultiArray;
using platform::MultiArrayDataType;

ScriptedDecoderModel::ScriptedDecoderModel(ScriptedDecoderSetup setup) : setup_(std::move(setup)) {
  const std::int64_t E = setup_.embedDim, L = setup_.maxLength, W = setup_.window;
  platform::ModelDescription description;
  description.inputs = {{"input_ids", MultiArrayDataType::int32, {1}},
                        {"cache_length", MultiArrayDataType::int32, {1}},
                        {"key_cache", MultiArrayDataType::float16, {1, E, 1, L}},
                        {"value_cache", MultiArrayDataType::float16, {1, E, 1, L}},
                        {"kv_cache_update_mask", MultiArrayDataType::int32, {1, L}},
                        {"encoder_output_embeds", MultiArrayDataType::float32, {1, E, 1, W}},
                        {"decoder_key_padding_mask", MultiArrayDataType::float16, {1, L}}};
  description.outputs = {{"logits", MultiArrayDataType::float16, {1, 1, setup_.vocabulary}},
                         {"key_cache_updates", MultiArrayDataType::float16, {1, E, 1, 1}},
                         {"value_cache_updates", MultiArrayDataType::float16, {1, E, 1, 1}}};
  if (setup_.withAlignment) {
    description.outputs.push_back({"alignment_heads_weights", MultiArrayDataType::float16, {1, W}});
  }
  if (setup_.withWindowState) description.states = {{"calls_in_window", MultiArrayDataType::int32, {1}}};
  // The callback holds a plain pointer to this object, which must therefore outlive every
  // prediction made through the model, including those of decoders from makeDecoder().
  model_ = std::make_shared<testing_support::FakeModel>(
      description, [this](const platform::FeatureProvider& input, testing_support::FakeModelState* state) {
        return answer(input, state);
      });
}

platform::FeatureDictionary ScriptedDecoderModel::answer(const platform::FeatureProvider& input,
                                                         testing_support::FakeModelState* state) {
  ScriptedCall call;
  // Without a state the field keeps its -1. With one, the first call records 0 and leaves 1 in the
  // counter for the next call with the same state.
  if (state) {
    MultiArray counter = state->multiArray("calls_in_window");
    call.earlierCallsInWindow = static_cast<std::int64_t>(counter.value(0));
    counter.setValue(0, static_cast<double>(call.earlierCallsInWindow + 1));
  }
  call.inputId = static_cast<std::int64_t>(input.featureValue("input_ids")->value(0));
  call.cacheLength = static_cast<std::int64_t>(input.featureValue("cache_length")->value(0));
  const MultiArray padding = *input.featureValue("decoder_key_padding_mask");
  const MultiArray update = *input.featureValue("kv_cache_update_mask");
  const MultiArray keys = *input.featureValue("key_cache");
  for (std::int64_t i = 0; i < padding.count(); ++i) {
    if (padding.value(i) == 0) ++call.usablePositions;
    // Here -2 means several ones were seen. Ones at 3 and 5 take the value from -1 to 3 to -2, and
    // a further one keeps it at -2, so a later entry can't pass for the only one. After the loop
    // -2 becomes -1.
    if (update.value(i) == 1) call.updatePosition = call.updatePosition == -1 ? i : -2;
  }
  if (call.updatePosition == -2) call.updatePosition = -1;
  // The second bound keeps the reads inside the cache when the reported length is larger than
  // maxLength.
  for (std::int64_t p = 0; p < call.cacheLength && p < setup_.maxLength; ++p) {
    call.keyRow0.push_back(static_cast<float>(keys.value({0, 0, 0, p})));
    call.keyRowLast.push_back(static_cast<float>(keys.value({0, setup_.embedDim - 1, 0, p})));
  }
  {
    // The lock covers only the record. The script runs after its release, so it may call calls()
    // without a deadlock, but it must itself stand concurrent use if predictions overlap.
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  const ScriptedPrediction prediction = setup_.script(call.cacheLength, call.inputId);
  MultiArray logits({1, 1, setup_.vocabulary}, MultiArrayDataType::float16);
  // A token outside the vocabulary, such as -1, raises no logit, which leaves the distribution
  // uniform.
  if (prediction.token >= 0 && prediction.token < setup_.vocabulary) {
    logits.setValue(prediction.token, prediction.logit);
  }
  MultiArray keyUpdates({1, setup_.embedDim, 1, 1}, MultiArrayDataType::float16);
  MultiArray valueUpdates({1, setup_.embedDim, 1, 1}, MultiArrayDataType::float16);
  for (std::int64_t j = 0; j < setup_.embedDim; ++j) {
    // Position 2, row 3 gives 3 + 0.75 = 3.75 as key and -3.75 as value. The added 1 makes
    // position 0 differ from an empty, zeroed cache, and quarters are exact in float16 at these
    // sizes, so tests can compare with equality.
    const double named = static_cast<double>(call.cacheLength + 1) + static_cast<double>(j) / 4.0;
    keyUpdates.setValue(j, named);
    valueUpdates.setValue(j, -named);
  }
  platform::FeatureDictionary outputs{
      {"logits", logits}, {"key_cache_updates", keyUpdates}, {"value_cache_updates", valueUpdates}};
  if (setup_.withAlignment) {
    MultiArray alignment({1, setup_.window}, MultiArrayDataType::float16);
    // With a window of 8, position 12 falls on frame 7. A frame given by the script is used as it
    // is, so it must be below the window.
    const std::int64_t frame =
        prediction.frame >= 0 ? prediction.frame : std::min(call.cacheLength, setup_.window - 1);
    alignment.setValue(frame, 1.0);
    outputs.emplace("alignment_heads_weights", alignment);
  }
  return outputs;
}

// Returns a copy made under the lock, so a test can read it while other calls are still being
// recorded.
std::vector<ScriptedCall> ScriptedDecoderModel::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

MultiArray ScriptedDecoderModel::encoderOutput() const {
  return MultiArray({1, setup_.embedDim, 1, setup_.window}, MultiArrayDataType::float32);
}

std::shared_ptr<TextDecoder> ScriptedDecoderModel::makeDecoder(
    std::shared_ptr<const FakeWhisperTokenizer> tokenizer) const {
  auto decoder = std::make_shared<TextDecoder>();
  decoder->setModel(model_);
  // A null tokenizer is replaced by a fresh one with the default pieces; pass one in when the test
  // sets its own.
  decoder->setTokenizer(tokenizer ? std::move(tokenizer) : std::make_shared<FakeWhisperTokenizer>());
  return decoder;
}

// The position is that of the fed token, so entry p is what the model predicts after reading
// position p. The table {50258, 7} gives 50258 at 0, 7 at 1 and 50257 from 2 on. Frame -1 leaves
// the alignment row to follow the position.
std::function<ScriptedPrediction(std::int64_t, std::int64_t)> tokenTable(std::vector<std::int64_t> tokens,
                                                                         float logit) {
  return [tokens = std::move(tokens), logit](std::int64_t position, std::int64_t) {
    const auto index = static_cast<std::size_t>(position);
    return ScriptedPrediction{index < tokens.size() ? tokens[index] : 50257, logit, -1};
  };
}

}  // namespace susurra::test
