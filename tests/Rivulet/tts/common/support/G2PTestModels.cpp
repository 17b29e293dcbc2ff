/*
 * Supplies two kinds of encoder and decoder pairs for the grapheme-to-phoneme tests. The scripted
 * pair runs in process: its loader builds fake models that share one locked record with the
 * ScriptedG2P object, which the test reads after decoding. The copying pairs are real TorchScript
 * models written to disk, whose decoders derive their answer from the encoder's output, so they
 * exercise loading and tensor layout as well.
 */
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"

#include <algorithm>
#include <fstream>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

using platform::MultiArrayDataType;

// Shared by the owner and every model its loader makes, so it lives as long as the last of them.
// `lock` guards the two recordings, which grow during predictions; `script` is set by the
// constructor and only read afterwards.
struct ScriptedG2P::Record {
  std::mutex lock;
  std::vector<std::int64_t> script;
  std::vector<platform::MultiArray> encoderInputs;
  std::vector<platform::FeatureDictionary> decoderCalls;
};

ScriptedG2P::ScriptedG2P(const std::filesystem::path& folder, const std::string& vocabulary,
                         std::vector<std::int64_t> script, bool multilingual)
    : record_(std::make_shared<Record>()), multilingual_(multilingual) {
  record_->script = std::move(script);
  // The temporary stream is closed at the end of the statement, so the file is complete before any
  // model code opens it. With an empty vocabulary no file is made.
  if (!vocabulary.empty()) std::ofstream(folder / ModelNames::G2P::vocabularyFile) << vocabulary;
  for (const auto name :
       multilingual
           ? std::vector{ModelNames::MultilingualG2P::encoderFile, ModelNames::MultilingualG2P::decoderFile}
           : std::vector{ModelNames::G2P::encoderFile, ModelNames::G2P::decoderFile})
    std::filesystem::create_directories(folder / name);
}

G2PModelLoader ScriptedG2P::loader() const {
  // Copied into locals so that the loader holds no `this` and may outlive the ScriptedG2P.
  auto record = record_;
  const bool multilingual = multilingual_;
  return [record, multilingual](const std::filesystem::path& path,
                                const platform::ModelConfiguration&) -> std::shared_ptr<platform::Model> {
    // The file name alone decides the role; the folder's contents are never read. Any name without
    // "Encoder" gets the decoder.
    const bool encoder = path.filename().string().find("Encoder") != std::string::npos;
    if (encoder)
      return std::make_shared<testing_support::FakeModel>(
          platform::ModelDescription{},
          [record, multilingual](const platform::FeatureProvider& input, auto*) {
            const auto ids = *input.featureValue("input_ids");
            std::lock_guard guard(record->lock);
            // A deep copy, so the record doesn't change if the caller reuses its input array for
            // the next call.
            record->encoderInputs.push_back(ids.copy());
            // The two pairs name their encoder output differently. The values are simply the ids
            // as float32, in the shape of the input.
            return platform::FeatureDictionary{{multilingual ? "last_hidden_state" : "encoder_hidden_states",
                                                ids.copy(MultiArrayDataType::float32)}};
          });
    return std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{}, [record](const platform::FeatureProvider& input, auto*) {
          platform::FeatureDictionary call;
          for (const auto& name : input.featureNames()) call.emplace(name, input.featureValue(name)->copy());
          // The ids have the shape [1, length], with length counting the tokens decoded so far.
          const auto length = call.at("decoder_input_ids").shape()[1];
          std::lock_guard guard(record->lock);
          // Counts decoder calls over the whole life of the record, not per word, so a second word
          // continues in the script where the first one stopped.
          const auto step = record->decoderCalls.size();
          record->decoderCalls.push_back(call);
          // With the script {7, 9, 1} the calls answer 7, 9, 1, 1 and so on. An empty script makes
          // at() throw, because there is no last id to repeat.
          const auto next = record->script.at(std::min(step, record->script.size() - 1));
          constexpr std::int64_t kClasses = 320;
          platform::MultiArray logits({1, length, kClasses}, MultiArrayDataType::float32);
          logits.fill(0.0);
          // Only the last position gets a peak, as that is where the next token is read. A
          // scripted id must be below kClasses to be a valid index.
          logits.setValue({0, length - 1, next}, 1.0);
          return platform::FeatureDictionary{{"logits", logits}};
        });
  };
}

// Returns a copy of the list taken under the lock, so a later prediction can't resize it while the
// test iterates.
std::vector<platform::MultiArray> ScriptedG2P::encoderInputs() const {
  std::lock_guard guard(record_->lock);
  return record_->encoderInputs;
}

std::vector<platform::FeatureDictionary> ScriptedG2P::decoderCalls() const {
  std::lock_guard guard(record_->lock);
  return record_->decoderCalls;
}

// The encoder passes the ids on as floats of width 1, and the decoder reads them at position id
// minus 1. For the source 1 4 5 2, position ids 2, 3, 4 pick 4, 5 and the end id 2. The clamp
// keeps later positions on the last entry. Logits are 8 wide, so vocabulary ids must stay below 8.
// The mask is added with factor 0 to leave the result alone; only its first column is used, which
// a causal mask leaves open, since minus infinity times 0 would be NaN.
void writeCopyingG2PModels(const std::filesystem::path& folder) {
  std::ofstream(folder / ModelNames::G2P::vocabularyFile)
      << R"({"grapheme_to_id": {"a": 4, "b": 5, "c": 6}, "id_to_phoneme": {"4": "æ", "5": "b", "6": "k"},
             "bos_token_id": 1, "eos_token_id": 2, "unk_token_id": 3})";
  testing_support::writeTorchScriptModel(
      folder / ModelNames::G2P::encoderFile,
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"encoder_hidden_states": inputs["input_ids"].float().unsqueeze(2)}
)",
       .description = {.inputs = {{"input_ids", MultiArrayDataType::int32, {1, -1}}},
                       .outputs = {{"encoder_hidden_states", MultiArrayDataType::float32, {1, -1, 1}}}}});
  // Position j of the decoder predicts encoder input j + 1, so the word's ids come back
  // in order and the end id stops decoding.
  testing_support::writeTorchScriptModel(
      folder / ModelNames::G2P::decoderFile,
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    source = inputs["encoder_hidden_states"][0, :, 0].long()
    mask = inputs["causal_mask"]
    positions = torch.clamp(inputs["position_ids"][0].long() - 1, 0, source.size(0) - 1)
    targets = torch.index_select(source, 0, positions)
    logits = (targets.unsqueeze(1) == torch.arange(8).unsqueeze(0)).float()
    return {"logits": logits.unsqueeze(0) + mask[:, :, :1] * 0.0}
)",
       .description = {.inputs = {{"decoder_input_ids", MultiArrayDataType::int32, {1, -1}},
                                  {"encoder_hidden_states", MultiArrayDataType::float32, {1, -1, 1}},
                                  {"position_ids", MultiArrayDataType::int32, {1, -1}},
                                  {"causal_mask", MultiArrayDataType::float32, {1, -1, -1}}},
                       .outputs = {{"logits", MultiArrayDataType::float32, {1, -1, 8}}}}});
}

// Ids here are byte values plus 3, so 260 classes cover every byte. The decoder looks for the
// first 61, 35 pair (":" and " ") and copies from the entry after it. For "ab" behind the tag, two
// decoder positions predict 100 and 101. Targets start out as ones, so positions beyond the source
// give the end id. Without a tag `start` stays 0 and the copy begins at the first id. The encoder
// multiplies by the attention mask, which turns padding into 0.
void writeCopyingMultilingualG2PModels(const std::filesystem::path& folder) {
  testing_support::writeTorchScriptModel(
      folder / ModelNames::MultilingualG2P::encoderFile,
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["input_ids"].float() * inputs["attention_mask"].float()
    return {"last_hidden_state": ids.unsqueeze(2)}
)",
       .description = {.inputs = {{"input_ids", MultiArrayDataType::int32, {1, -1}},
                                  {"attention_mask", MultiArrayDataType::int32, {1, -1}}},
                       .outputs = {{"last_hidden_state", MultiArrayDataType::float32, {1, -1, 1}}}}});
  // Skips the input through the tag's ": " (byte 32 + 3 after byte 58 + 3), then copies;
  // past the input it emits the end id 1.
  testing_support::writeTorchScriptModel(
      folder / ModelNames::MultilingualG2P::decoderFile,
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    source = inputs["encoder_hidden_states"][0, :, 0].long()
    m = inputs["decoder_input_ids"].size(1)
    length = source.size(0)
    start = 0
    for i in range(length - 1):
        if start == 0 and int(source[i]) == 61 and int(source[i + 1]) == 35:
            start = i + 2
    targets = torch.ones([m]).long()
    for j in range(m):
        if start + j < length:
            targets[j] = source[start + j]
    logits = (targets.unsqueeze(1) == torch.arange(260).unsqueeze(0)).float()
    return {"logits": logits.unsqueeze(0) + inputs["encoder_attention_mask"][:, :1].unsqueeze(2).float() * 0.0}
)",
       .description = {.inputs = {{"decoder_input_ids", MultiArrayDataType::int32, {1, -1}},
                                  {"encoder_hidden_states", MultiArrayDataType::float32, {1, -1, 1}},
                                  {"encoder_attention_mask", MultiArrayDataType::int32, {1, -1}}},
                       .outputs = {{"logits", MultiArrayDataType::float32, {1, -1, 260}}}}});
}

}  // namespace rivulet::testing
