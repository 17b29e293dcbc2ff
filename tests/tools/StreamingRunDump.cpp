// Streams a recording through a converted streaming set with the recognizer's own loop and
// prints, as JSON, what the encoder returned for each window and the tokens the joint
// chose, for the suite that compares the run with the publisher's streaming recomputed
// plainly (test_streaming_geometry.py).
//
//   streaming_run_dump eou|english FOLDER CHUNK_MS RECORDING PIECE_SAMPLES
//
// {"windows": [[[frame 0's values], ...], ...], "tokens": [ids], "starts": [seconds, English
// only], "text": "...", "samples": recording length}
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace {

namespace contract = platform::contract::streaming;

// Passes every prediction through and keeps one output of each.
class RecordingModel final : public testing_support::ForwardingModel {
 public:
  // The sink is held by reference, so it must outlive the model and every prediction made through
  // it.
  RecordingModel(std::shared_ptr<platform::Model> inner, std::string output,
                 std::vector<platform::MultiArray>& sink)
      : ForwardingModel(std::move(inner)), output_(std::move(output)), sink_(sink) {}

  using ForwardingModel::prediction;
  // The inner model runs first and its whole result is handed on, so the recognizer decodes as it
  // would without the recorder.
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    platform::DictionaryFeatureProvider out = ForwardingModel::prediction(input);
    // The copy keeps the record separate from the value the recognizer receives. A prediction
    // without this output adds nothing, so the sink can be shorter than the number of predictions.
    if (auto value = out.featureValue(output_)) sink_.push_back(value->copy());
    return out;
  }

 private:
  std::string output_;
  std::vector<platform::MultiArray>& sink_;
};

// Filled in prediction order while the recognizer runs. It must be declared before the recognizer,
// since the loader and the wrapped models keep references into it.
struct Recorded {
  std::vector<platform::MultiArray> encoded;
  std::vector<platform::MultiArray> decisions;
};

// Loads a set's models, recording the encoder's frames and the joint's decisions.
rivulet::FolderModelLoader recordingLoader(Recorded& recorded, std::string_view encoder,
                                           std::string_view encoded, std::string_view joint,
                                           std::string_view decision) {
  // The names are copied into strings because the loader is called after this function returns,
  // while recorded stays a reference to the caller's object.
  return [&recorded, encoder = std::string(encoder), encoded = std::string(encoded),
          joint = std::string(joint), decision = std::string(decision)](
             const std::filesystem::path& path,
             const platform::ModelConfiguration& configuration) -> std::shared_ptr<platform::Model> {
    std::shared_ptr<platform::Model> model = platform::Model::load(path, configuration);
    // Models are told apart by the end of their path, so the folder the set lies in does not
    // matter. Whatever matches neither name is returned unwrapped.
    if (path.string().ends_with(encoder))
      return std::make_shared<RecordingModel>(model, encoded, recorded.encoded);
    if (path.string().ends_with(joint))
      return std::make_shared<RecordingModel>(model, decision, recorded.decisions);
    return model;
  };
}

// [1, D, T] -> T frames of D values.
nlohmann::json frames(const platform::MultiArray& encoded) {
  // Turns the layout round so that time comes first: a shape of [1, 2, 3] becomes three lists of
  // two values. Only index 0 of the first dimension is read.
  nlohmann::json out = nlohmann::json::array();
  for (std::int64_t t = 0; t < encoded.shape()[2]; ++t) {
    std::vector<double> frame;
    for (std::int64_t d = 0; d < encoded.shape()[1]; ++d) frame.push_back(encoded.value({0, d, t}));
    out.push_back(frame);
  }
  return out;
}

// Feeds the audio as a live source would, processing after each piece so that windows are formed
// across piece borders. With 2500 samples and a piece of 1000 the calls get 1000, 1000 and 500
// samples. What is still buffered at the end is left to the caller's finish.
template <class Recognizer>
void stream(Recognizer& recognizer, const std::vector<float>& audio, std::size_t piece) {
  for (std::size_t at = 0; at < audio.size(); at += piece) {
    const std::size_t count = std::min(piece, audio.size() - at);
    recognizer.appendAudio(platform::PcmBuffer::monoFloat(std::span(audio).subspan(at, count), 16000));
    recognizer.processBufferedAudio();
  }
}

// Runs one recognizer over the whole recording and prints a single JSON line. The two families
// differ in where their tokens come from: the recorded joint decisions for eou, the recognizer's
// own timings for English. Windows come from the recorded encoder outputs in both.
int run(const std::string& family, const std::filesystem::path& folder, std::int64_t chunkMs,
        const std::filesystem::path& recording, std::size_t piece) {
  const std::vector<float> audio = rivulet::AudioConverter().resampleAudioFile(recording);
  Recorded recorded;
  nlohmann::json out;
  if (family == "eou") {
    // Any value other than 160 or 320 selects 1280 ms here; the English branch refuses a size it
    // does not know.
    const auto size = chunkMs == 160   ? rivulet::StreamingChunkSize::ms160
                      : chunkMs == 320 ? rivulet::StreamingChunkSize::ms320
                                       : rivulet::StreamingChunkSize::ms1280;
    rivulet::StreamingEouAsrManager recognizer(
        platform::ModelConfiguration{}, size, 1280, false,
        recordingLoader(recorded, contract::eou::encoder, contract::eou::features::encodedOutput,
                        contract::eou::joint, contract::eou::features::tokenId));
    recognizer.loadModels(folder);
    stream(recognizer, audio, piece);
    out["text"] = recognizer.finish();
    // The joint's decisions that are no blank (1026) and no end of utterance (1024) were emitted.
    out["tokens"] = nlohmann::json::array();
    // Read only after finish, so that decisions made while finishing are included. The recorded
    // output is already a token id, not a row of scores: decisions 1026, 17, 1024 leave just 17.
    for (const auto& decision : recorded.decisions) {
      const auto id = static_cast<std::int64_t>(decision.value(0));
      if (id != 1024 && id != 1026) out["tokens"].push_back(id);
    }
  } else {
    const auto size = rivulet::NemotronChunkSize::fromRawValue(chunkMs);
    // Thrown before any model is loaded; main turns it into a message and exit code 1.
    if (!size) throw std::invalid_argument("no English chunk of " + std::to_string(chunkMs) + " ms");
    rivulet::StreamingNemotronAsrManager recognizer(
        platform::ModelConfiguration{}, *size,
        recordingLoader(recorded, contract::nemotron::encoder, contract::nemotron::features::encoded,
                        contract::nemotron::joint, contract::nemotron::features::logits));
    recognizer.loadModels(folder);
    // Without this the windows would begin with an output that belongs to no audio. The decisions
    // need no clearing, as the tokens below are taken from the timings.
    recorded.encoded.clear();  // the load's probe
    stream(recognizer, audio, piece);
    const auto [text, timings] = recognizer.finishWithTokenTimings();
    out["text"] = text;
    out["tokens"] = nlohmann::json::array();
    out["starts"] = nlohmann::json::array();
    // Both lists grow together, so starts[i] belongs to tokens[i].
    for (const auto& timing : timings) {
      out["tokens"].push_back(timing.tokenId);
      out["starts"].push_back(timing.startTime);
    }
  }
  out["windows"] = nlohmann::json::array();
  for (const auto& encoded : recorded.encoded) out["windows"].push_back(frames(encoded));
  out["samples"] = audio.size();
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 for a failure while running and 0 after
// printing. Messages go to stderr, which leaves stdout to the JSON.
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s eou|english FOLDER CHUNK_MS RECORDING PIECE_SAMPLES\n", argv[0]);
    return 2;
  }
  try {
    // The numbers are parsed inside the try, so an argument that is no number also ends as a
    // message and exit code 1.
    return run(argv[1], argv[2], std::stoll(argv[3]), argv[4], std::stoull(argv[5]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
