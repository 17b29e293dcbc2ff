// A scripted multilingual model folder for the recognizer's tests: chunks of 2560 samples
// (16 new mel frames after 9 cached ones) give two encoder frames; token ids 0 to 15 are the
// words "w<id>", 16 to 18 the tags <en>, <de>, <fr>, 19 a comma and 20 the blank. Frame t of
// encoder call n (or of chunk n, counted through the channel cache) has the value 100 n + t,
// and every step model emits the tokens `script(n, t)` one after another on it, then blank.
// Logits give the scripted token `scriptedLogit` and every other class 0, except a runner-up
// named for the frame's value in `rivals`, which scores `rivalLogit`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet::multilingual_test {

constexpr int kBlank = 20;
constexpr std::size_t kChunk = 2560;
constexpr int kEn = 16, kDe = 17, kFr = 18, kComma = 19;

class MultilingualModels {
 public:
  // `models`: the base names present in the folder ("encoder", "decoder", "joint",
  // "decoder_joint", "decoder_joint_argmax", "decoder_joint_noencproj",
  // "joint_noencproj_batched").
  explicit MultilingualModels(std::set<std::string> models = {"encoder", "decoder", "joint"},
                              const std::string& extraMetadata = "");

  std::unique_ptr<StreamingNemotronMultilingualAsrManager> recognizer();
  std::unique_ptr<StreamingNemotronMultilingualAsrManager> unloaded();
  const std::filesystem::path& folder() const { return directory_.path(); }
  // Predictions of one model so far.
  int calls(const std::string& name) const;
  // Registers a model with its own description in place of the scripted one.
  void replace(const std::string& name, platform::ModelDescription description);
  // The encoder says it takes a stream's last chunk at its true length: it takes any mel
  // length from one new frame on and gives one frame per 8 new mel frames begun.
  void takeTheLastChunkAtTrueLength();

  streaming_test::FakeModelFiles files;
  std::function<std::vector<int>(int chunk, int frame)> script;
  bool byCall = false;          // number frames by encoder call instead of by chunk
  bool withProjection = false;  // the encoder also gives "encoder_proj" [1, T, 640]
  float scriptedLogit = 1;
  std::map<int, int> rivals;  // frame value -> the token that comes second there
  float rivalLogit = 0;
  bool paddedBatchedLogits = false;                    // the batched joint's classes lie two elements apart
  int frames = 2;                                      // encoder frames per chunk
  std::function<bool(const std::string& model)> fail;  // throw from that model's prediction
  std::vector<int> promptsSeen;
  std::vector<platform::MultiArray> melSeen;  // the encoder's mel inputs
  std::vector<int> tokensSeenByDecoder;
  int encoderCalls = 0;
  int statefulCalls = 0;  // encoder calls without cache inputs (the state holds them)

 private:
  std::shared_ptr<testing_support::FakeModel> make(const std::string& name,
                                                   platform::ModelDescription description);
  platform::FeatureDictionary answer(const std::string& name, const platform::FeatureProvider& input);
  int next(int value, int last);
  // The logits of frame value `value` when the script says `token` there, at row `row` of a
  // [1, rows, 1, 21] array.
  void score(platform::MultiArray& logits, std::int64_t row, int value, int token) const;

  testing_support::TemporaryDirectory directory_;
  std::map<std::string, std::shared_ptr<testing_support::FakeModel>> models_;
  bool trueLength_ = false;
};

std::vector<float> loud(std::size_t count);
std::vector<float> quiet(std::size_t count);
// Concatenation of 80 ms windows: 'H' loud, '.' silence.
std::vector<float> windows(const std::string& pattern);

}  // namespace rivulet::multilingual_test
