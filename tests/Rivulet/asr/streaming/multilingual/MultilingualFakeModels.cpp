/*
 * Writes a small model folder and answers the predictions of its models from a script, so that a
 * real recognizer can run against known tokens. Data travel as plain numbers: the encoder branch
 * stores chunk and frame in its output, the joint branches read that value back and pass it with
 * the last token to `next`, and `score` turns the result into logits. Inputs and call counts are
 * recorded in members shared by all the models of one object. The models call back into that
 * object, so it must outlive the recognizers made from it.
 */
#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"

#include <cmath>

namespace rivulet::multilingual_test {
namespace {

using streaming_test::floats;
using streaming_test::int32s;
using streaming_test::scalar;

}  // namespace

// `extraMetadata` is pasted in just before the closing brace, so a non-empty one has to begin with
// a comma.
MultilingualModels::MultilingualModels(std::set<std::string> models, const std::string& extraMetadata) {
  testing_support::writeFile(
      folder() / "metadata.json",
      R"({"chunk_ms": 160, "chunk_mel_frames": 16, "pre_encode_cache": 9, "total_mel_frames": 25,
          "mel_features": 8, "vocab_size": 20, "blank_idx": 20, "encoder_dim": 1, "decoder_hidden": 2,
          "decoder_layers": 1, "cache_channel_shape": [1, 1, 2, 2], "cache_time_shape": [1, 1, 2, 2],
          "num_prompts": 8, "default_prompt_id": 101,
          "prompt_dictionary": {"auto": 101, "en": 3, "de": 4, "fr": 5, "en-US": 6},
          "lang_tag_token_ids": [16, 17, 18])" +
          extraMetadata + "}");
  std::string vocab = "{";
  // The doubled backslash leaves the escape for the JSON parser to decode. Each entry ends in a
  // comma because the tags, the comma piece and the blank are appended behind them.
  for (int id = 0; id < 16; ++id)
    vocab += "\"" + std::to_string(id) + "\": \"\\u2581w" + std::to_string(id) + "\", ";
  vocab += R"("16": "<en>", "17": "<de>", "18": "<fr>", "19": ",", "20": "<blank>"})";
  testing_support::writeFile(folder() / "tokenizer.json", vocab);
  for (const std::string& name : models) {
    // The directory stays empty: predictions come from the fake registered under the same file
    // name.
    std::filesystem::create_directories(folder() / (name + ".mlmodelc"));
    files.add(name + ".mlmodelc", make(name, {}));
  }
}

std::shared_ptr<testing_support::FakeModel> MultilingualModels::make(const std::string& name,
                                                                     platform::ModelDescription description) {
  // The callback holds `this` and its own copy of the name, so the object must neither move nor
  // die while a model can still be called.
  auto model = std::make_shared<testing_support::FakeModel>(
      std::move(description), [this, name](const platform::FeatureProvider& input,
                                           testing_support::FakeModelState*) { return answer(name, input); });
  // A model registered again under the same name takes over the entry, so `calls` then reports the
  // new model's count alone.
  models_[name] = model;
  return model;
}

void MultilingualModels::replace(const std::string& name, platform::ModelDescription description) {
  std::filesystem::create_directories(folder() / (name + ".mlmodelc"));
  files.add(name + ".mlmodelc", make(name, std::move(description)));
}

void MultilingualModels::takeTheLastChunkAtTrueLength() {
  // The flag and the description belong together: the flag makes `answer` accept short mel inputs,
  // the description tells the recognizer that it may send them.
  trueLength_ = true;
  replace("encoder", streaming_test::takingTheLastChunkAtTrueLength());
}

int MultilingualModels::calls(const std::string& name) const {
  const auto found = models_.find(name);
  // A name that was never registered counts as 0 calls.
  return found == models_.end() ? 0 : found->second->predictionCount();
}

std::unique_ptr<StreamingNemotronMultilingualAsrManager> MultilingualModels::unloaded() {
  return std::make_unique<StreamingNemotronMultilingualAsrManager>(std::nullopt, files.loader());
}

std::unique_ptr<StreamingNemotronMultilingualAsrManager> MultilingualModels::recognizer() {
  auto recognizer = unloaded();
  recognizer->loadModels(folder());
  // Forget the warm-up.
  promptsSeen.clear();
  // The encoder count has to go back to 0 because frames can be numbered from it: the first real
  // call is then chunk 0. `statefulCalls` and the counts behind `calls` are not reset here.
  melSeen.clear();
  tokensSeenByDecoder.clear();
  encoderCalls = 0;
  return recognizer;
}

// Finds the token that follows `last` in the script of one frame. Value 203 is chunk 2, frame 3;
// with the script {4, 7}, a last token 4 gives 7, 7 gives the blank and any other gives 4. The
// state is `last` alone, so a token also counts as given when it was emitted on an earlier frame:
// {4} after a 4 gives the blank at once.
int MultilingualModels::next(int value, int last) {
  const std::vector<int> tokens = script ? script(value / 100, value % 100) : std::vector<int>{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i] == last) at = i + 1;
  return at < tokens.size() ? tokens[at] : kBlank;
}

void MultilingualModels::score(platform::MultiArray& logits, std::int64_t row, int value, int token) const {
  const auto rival = rivals.find(value);
  if (rival != rivals.end()) logits.setValue({0, row, 0, rival->second}, rivalLogit);
  // Written after the rival, so the scripted token keeps its own logit when both are the same
  // class.
  logits.setValue({0, row, 0, token}, scriptedLogit);
}

platform::FeatureDictionary MultilingualModels::answer(const std::string& name,
                                                       const platform::FeatureProvider& input) {
  // Comes before anything is recorded, so a failed prediction leaves the seen inputs and
  // `encoderCalls` as they were.
  if (fail && fail(name)) throw std::runtime_error(name + " failed");
  // The decoder half shared by the plain decoder and the fused models: it returns the incoming
  // token and a new state whose h is one higher than the one passed in.
  const auto step = [&]() -> std::pair<int, platform::FeatureDictionary> {
    const int last = static_cast<int>(scalar(input, "token"));
    const double h = scalar(input, "h_in");
    return {last, {{"h_out", floats({1, 1, 2}, static_cast<float>(h + 1))}, {"c_out", floats({1, 1, 2}, 0)}}};
  };
  if (name == "encoder") {
    // `melSeen` keeps this array beyond the call, hence a copy.
    const platform::MultiArray mel = input.featureValue("mel")->copy();
    const std::int64_t melFrames = mel.shape()[2];
    // 25 frames are 9 cached and 16 new ones. At true length one new frame is enough, so 10 is the
    // least.
    if (mel.shape()[1] != 8 || (trueLength_ ? melFrames < 10 || melFrames > 25 : melFrames != 25))
      throw std::runtime_error("wrong mel shape");
    if (scalar(input, "mel_length") != static_cast<double>(melFrames))
      throw std::runtime_error("wrong mel length");
    melSeen.push_back(mel);
    // Rounds the new frames up to groups of 8: 10 to 17 mel frames give 1 encoder frame, 18 to 25
    // give 2.
    const int frames = trueLength_ ? static_cast<int>(melFrames - 9 + 7) / 8 : this->frames;
    const int call = encoderCalls++;
    const auto channel = input.featureValue("cache_channel");
    if (!channel) ++statefulCalls;
    // The chunk number travels through the channel cache, which is returned one higher below. A
    // cache of zeros therefore means chunk 0, and a caller that fails to hand the cache on sees
    // the same chunk again.
    const int chunk = byCall || !channel ? call : static_cast<int>(channel->value(0));
    promptsSeen.push_back(static_cast<int>(scalar(input, "prompt_id")));
    platform::MultiArray encoded = floats({1, 1, frames}, 0);
    platform::MultiArray proj = floats({1, frames, 640}, 0);
    for (int t = 0; t < frames; ++t) {
      encoded.setValue(t, 100 * chunk + t);
      // Only the first of the 640 elements carries the frame value.
      proj.setValue({0, t, 0}, 100 * chunk + t);
    }
    platform::FeatureDictionary out{
        {"encoded", encoded},
        {"cache_channel_out", floats({1, 1, 2, 2}, static_cast<float>(chunk + 1))},
        {"cache_time_out", floats({1, 1, 2, 2}, 0)},
        {"cache_len_out", int32s({1}, 1)}};
    if (withProjection) out["encoder_proj"] = proj;
    return out;
  }
  if (name == "decoder") {
    auto [last, out] = step();
    tokensSeenByDecoder.push_back(last);
    out["decoder_out"] = floats({1, 2, 1}, static_cast<float>(last));
    return out;
  }
  if (name == "joint") {
    const int value = static_cast<int>(scalar(input, "encoder"));
    platform::MultiArray logits = floats({1, 1, 1, 21}, 0);
    score(logits, 0, value, next(value, static_cast<int>(scalar(input, "decoder"))));
    return {{"logits", logits}};
  }
  if (name == "joint_noencproj_batched") {
    const platform::MultiArray proj = *input.featureValue("encoder_proj");
    const int last = static_cast<int>(scalar(input, "decoder"));
    const std::int64_t rows = proj.shape()[1];
    platform::MultiArray logits = floats({1, rows, 1, 21}, 0);
    if (paddedBatchedLogits) {
      const platform::MultiArray storage = floats({1, rows, 1, 42}, -1000);
      // Class c of row i lies at element 42 i + 2 c of the storage, so a reader that ignores the
      // strides takes the gap at element 1 for class 1.
      logits = storage.viewAt(storage.dataPointer(), {1, rows, 1, 21}, {rows * 42, 42, 42, 2});
      logits.fill(0);
    }
    // All rows are scored against the same last token, so a later row's answer no longer applies
    // once the caller has emitted something.
    for (std::int64_t i = 0; i < rows; ++i) {
      const int value = static_cast<int>(proj.value({0, i, 0}));
      score(logits, i, value, next(value, last));
    }
    return {{"logits", logits}};
  }
  // What remains are the fused models, which take the token and the state and return the choice
  // together with the new state.
  auto [last, out] = step();
  const int value = static_cast<int>(name == "decoder_joint_noencproj" ? scalar(input, "encoder_proj")
                                                                       : scalar(input, "encoder"));
  const int token = next(value, last);
  if (name == "decoder_joint_argmax") {
    // This model makes the choice itself, so `rivals` and the logit settings have no effect on it.
    out["token_id"] = int32s({1}, token);
  } else {
    platform::MultiArray logits = floats({1, 1, 1, 21}, 0);
    score(logits, 0, value, token);
    out["logits"] = logits;
  }
  return out;
}

std::vector<float> loud(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(0.3 * static_cast<double>(i)));
  return samples;
}

std::vector<float> quiet(std::size_t count) { return std::vector<float>(count, 0.0f); }

std::vector<float> windows(const std::string& pattern) {
  std::vector<float> samples;
  for (const char c : pattern) {
    // Two characters fill one chunk of 2560 samples. The sine starts at phase 0 again in each loud
    // window.
    const std::vector<float> window = c == 'H' ? loud(1280) : quiet(1280);
    samples.insert(samples.end(), window.begin(), window.end());
  }
  return samples;
}

}  // namespace rivulet::multilingual_test
