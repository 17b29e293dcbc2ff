/*
 * Asks a model which reading a character has in its sentence. The sentence is encoded once per
 * call, then run once for each usable target with a different token position, so the cost grows
 * with the number of targets. The answer is chosen only among the catalogue's candidates, not over
 * all logits.
 */
#include "Rivulet/tts/mandarin/MandarinG2pwModel.hpp"

#include <cstring>
#include <limits>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"

namespace rivulet {

namespace {

platform::MultiArray int32Array(const std::vector<std::int32_t>& values) {
  platform::MultiArray array({1, static_cast<std::int64_t>(values.size())},
                             platform::MultiArrayDataType::int32);
  // The shape is a batch of one row, so the element count equals the vector's size and the copy
  // fills the array.
  std::memcpy(array.data<std::int32_t>(), values.data(), values.size() * sizeof(std::int32_t));
  return array;
}

}  // namespace

MandarinG2pwModel::MandarinG2pwModel(std::shared_ptr<platform::Model> model, MandarinBertTokenizer tokenizer,
                                     MandarinPolyphoneCatalog catalog, int maxLength)
    : model_(std::move(model)),
      tokenizer_(std::move(tokenizer)),
      catalog_(std::move(catalog)),
      maxLength_(maxLength) {}

std::vector<float> MandarinG2pwModel::runOne(const MandarinBertTokenizer::Encoded& encoded,
                                             std::int64_t targetPosition) {
  platform::MultiArray target({1}, platform::MultiArrayDataType::int32);
  target.data<std::int32_t>()[0] = static_cast<std::int32_t>(targetPosition);
  const platform::DictionaryFeatureProvider outputs = model_->prediction(
      platform::DictionaryFeatureProvider({{"input_ids", int32Array(encoded.inputIds)},
                                           {"attention_mask", int32Array(encoded.attentionMask)},
                                           {"token_type_ids", int32Array(encoded.tokenTypeIds)},
                                           {"target_position", target}}));
  const std::optional<platform::MultiArray> logits = outputs.featureValue("logits");
  if (!logits) throw MandarinAssetError::missingOutput("logits");
  // Converting to float32 makes the typed read below valid whatever number type the model returns.
  const platform::MultiArray dense = logits->copy(platform::MultiArrayDataType::float32);
  return std::vector<float>(dense.data<float>(), dense.data<float>() + dense.count());
}

std::map<std::size_t, std::string> MandarinG2pwModel::disambiguate(const std::vector<std::string>& chars,
                                                                   const std::vector<std::size_t>& targets) {
  std::map<std::size_t, std::string> answers;
  if (targets.empty()) return answers;
  // Held for the whole call, so two threads cannot interleave their predictions; an empty request
  // returns before waiting.
  platform::MutexLock lock(mutex_);
  const MandarinBertTokenizer::Encoded encoded = tokenizer_.encode(chars, maxLength_);
  for (std::size_t position : targets) {
    // A position without a character or a token position gets no answer, and phonemize() then
    // keeps the reading it has.
    if (position >= chars.size() || position >= encoded.tokenPositionForChar.size()) continue;
    const std::vector<int>* candidates = catalog_.candidates(chars[position]);
    if (candidates == nullptr || candidates->empty()) continue;
    const std::vector<float> logits = runOne(encoded, encoded.tokenPositionForChar[position]);
    int chosen = candidates->front();
    float best = -std::numeric_limits<float>::infinity();
    // Strictly greater, so the earlier candidate wins a tie. Indexes outside the logits are passed
    // over, and if none is usable the first candidate stands. Candidates 5 and 9 with logits 1.2
    // and 3.4 give 9.
    for (int candidate : *candidates)
      if (candidate >= 0 && candidate < static_cast<int>(logits.size()) && logits[candidate] > best) {
        best = logits[candidate];
        chosen = candidate;
      }
    if (const std::optional<std::string> label = catalog_.bopomofo(chosen)) answers[position] = *label;
  }
  return answers;
}

}  // namespace rivulet
