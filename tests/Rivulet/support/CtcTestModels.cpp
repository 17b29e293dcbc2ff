/*
 * Builds CTC models whose answers a test can predict, either as TorchScript files on disk or as
 * in-memory fakes. In both, a mel stage reduces the window to one mean per frame and an encoder
 * stage turns those means into logits that strongly favour one class. CtcSpeech writes the samples
 * for the TorchScript set, so its scaling in push must stay the inverse of the encoder script's.
 * Both sets take their vocabulary from pieceOf, which keeps tokenizer, vocabulary and class
 * numbers in step.
 */
#include "tests/Rivulet/support/CtcTestModels.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/core/Unicode.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {
namespace {

using platform::MultiArrayDataType;
// The length of every model window: 150 frames of 1600 samples.
constexpr std::int64_t kWindowSamples = 240000;

void writeJson(const std::filesystem::path& file, const nlohmann::json& json) {
  std::ofstream out(file, std::ios::binary);
  out << json.dump();
  // Checking after the write also catches a failed open, since output to an unopened stream sets
  // its error state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Holds for ids 0 to 27, where 2 gives "a" and 27 gives "z". The blank has no piece, so callers
// loop only below kCtcBlank.
std::string pieceOf(std::int64_t id) {
  if (id == 0) return "<unk>";
  if (id == 1) return "\u2581";
  return std::string(1, static_cast<char>('a' + (id - 2)));
}

platform::ModelDescription melDescription(std::int64_t frames) {
  return {.inputs = {{"audio", MultiArrayDataType::float32, {1, kWindowSamples}},
                     {"audio_length", MultiArrayDataType::int32, {1}}},
          .outputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, 1, frames}},
                      {"mel_length", MultiArrayDataType::int32, {1}}}};
}

platform::ModelDescription encoderDescription(std::int64_t frames) {
  return {.inputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, 1, frames}},
                     {"mel_length", MultiArrayDataType::int32, {1}}},
          .outputs = {{"ctc_head_raw_output", MultiArrayDataType::float32, {1, frames, kCtcClasses}}}};
}

// One row per class, 1 on the diagonal.
platform::MultiArray identity() {
  platform::MultiArray rows({kCtcClasses, kCtcClasses}, MultiArrayDataType::float32);
  rows.fill(0);
  // Picking row k of this matrix yields the one-hot vector of class k, which is how the encoder
  // script turns classes into logits without a loop.
  for (std::int64_t k = 0; k < kCtcClasses; ++k) rows.setValue({k, k}, 1.0);
  return rows;
}

}  // namespace

// Lower-casing comes first so that capitals pass the letter range check. "Hi yo" gives 1, 9, 10,
// 1, 26, 16; an empty text still gives the single leading 1.
std::vector<std::int64_t> ctcLetterIds(const std::string& text) {
  std::vector<std::int64_t> ids{1};
  for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(text))) {
    if (c == U' ') ids.push_back(1);
    if (c >= U'a' && c <= U'z') ids.push_back(2 + static_cast<std::int64_t>(c - U'a'));
  }
  return ids;
}

void writeLetterTokenizer(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  nlohmann::json vocab = nlohmann::json::object();
  nlohmann::json pieces = nlohmann::json::object();
  // The two objects are inverse maps: tokenizer.json needs piece to id, vocab.json id to piece.
  // JSON keys are strings, hence to_string.
  for (std::int64_t id = 0; id < kCtcBlank; ++id) {
    vocab[pieceOf(id)] = id;
    pieces[std::to_string(id)] = pieceOf(id);
  }
  writeJson(folder / "tokenizer.json",
            {{"version", "1.0"},
             {"added_tokens", nlohmann::json::array({{{"id", 0}, {"content", "<unk>"}, {"special", true}}})},
             {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", nlohmann::json::array()}}}});
  writeJson(folder / "vocab.json", pieces);
}

std::filesystem::path writeTinyCtcSet(const std::filesystem::path& folder) {
  writeLetterTokenizer(folder);
  // The reshape works only for exactly 240000 samples. Adding 1599 before the division rounds the
  // length up to whole frames: 1600 samples give 1, 1601 give 2.
  testing_support::writeTorchScriptModel(folder / "MelSpectrogram.mlmodelc",
                                         {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    means = inputs["audio"].reshape([150, 1600]).mean(1).reshape([1, 1, 150])
    length = ((inputs["audio_length"] + 1599) / 1600).floor().int()
    return {"melspectrogram_features": means, "mel_length": length}
)",
                                          .description = melDescription(150)});
  // Code 0 is moved to class 28 before the shift by one, so silence never lands on class 0. The
  // clamp keeps an unexpected code inside the identity's rows. Scaling by 20 and subtracting 10
  // turns the one-hot row into 10 for the chosen class and -10 elsewhere.
  testing_support::writeTorchScriptModel(folder / "AudioEncoder.mlmodelc",
                                         {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    codes = torch.round(inputs["melspectrogram_features"][0, 0] * 64.0).long()
    classes = torch.where(codes == 0, torch.full_like(codes, 28), codes - 1).clamp(0, 28)
    logits = torch.index_select(self.identity, 0, classes) * 20.0 - 10.0
    return {"ctc_head_raw_output": logits.reshape([1, 150, 29])}
)",
                                          .description = encoderDescription(150),
                                          .attributes = {{"identity", identity()}}});
  return folder;
}

// Callers share one folder, so a test that alters the files needs its own copy from
// writeTinyCtcSet.
const std::filesystem::path& tinyCtcSet() {
  return testing_support::writtenOnce([](const std::filesystem::path& folder) { writeTinyCtcSet(folder); });
}

CtcSpeech& CtcSpeech::pause(std::int64_t frames) {
  for (std::int64_t k = 0; k < frames; ++k) push(kCtcBlank);
  return *this;
}

std::int64_t CtcSpeech::say(const std::string& word) {
  // Taken before anything is pushed, so it is the frame of the leading "▁", not of the first
  // letter.
  const std::int64_t first = frames();
  std::int64_t previous = -1;
  for (const std::int64_t id : ctcLetterIds(word)) {
    // CTC decoding merges equal neighbours, so a double letter needs a blank between to survive:
    // "all" becomes 1, 2, 13, 28, 13. The starting value -1 equals no id, so no blank comes first.
    if (id == previous) push(kCtcBlank);
    push(id);
    previous = id;
  }
  return first;
}

void CtcSpeech::push(std::int64_t classId) {
  // The added 1 keeps class 0 apart from the blank's silence: class 0 is 1/64, class 27 is 28/64.
  // Division by 64 is exact in float, so rounding in the encoder recovers the code.
  const float value = classId == kCtcBlank ? 0.0f : static_cast<float>(classId + 1) / 64.0f;
  samples_.insert(samples_.end(), static_cast<std::size_t>(kCtcFrameSamples), value);
}

std::shared_ptr<const CtcModels> scriptedCtcModels(const std::filesystem::path& folder, FrameClasses classes,
                                                   std::int64_t frameSamples) {
  writeLetterTokenizer(folder);
  // Must not be called with a zero frame size. The division rounds down: 1280 samples a frame give
  // 187 frames, and the last 640 samples enter no mean.
  const std::int64_t frames = kWindowSamples / frameSamples;
  auto mel = std::make_shared<testing_support::FakeModel>(
      melDescription(frames),
      [frames, frameSamples](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        // The copy is made as float32 because the loop reads it through a float pointer.
        const platform::MultiArray audio = input.featureValue("audio")->copy(MultiArrayDataType::float32);
        const float* samples = audio.data<float>();
        const auto real = static_cast<std::int64_t>(input.featureValue("audio_length")->value(0));
        platform::MultiArray means({1, 1, frames}, MultiArrayDataType::float32);
        for (std::int64_t t = 0; t < frames; ++t) {
          double sum = 0;
          for (std::int64_t k = 0; k < frameSamples; ++k) sum += samples[t * frameSamples + k];
          means.setValue(t, sum / static_cast<double>(frameSamples));
        }
        platform::MultiArray length({1}, MultiArrayDataType::int32);
        // Integer form of the same rounding up as in the TorchScript mel: 1601 samples at 1600 a
        // frame count as 2.
        length.setValue(0, static_cast<double>((real + frameSamples - 1) / frameSamples));
        return platform::FeatureDictionary{{"melspectrogram_features", means}, {"mel_length", length}};
      });
  auto encoder = std::make_shared<testing_support::FakeModel>(
      encoderDescription(frames),
      [frames, classes = std::move(classes)](const platform::FeatureProvider& input,
                                             testing_support::FakeModelState*) {
        const platform::MultiArray mel = *input.featureValue("melspectrogram_features");
        std::vector<float> means(static_cast<std::size_t>(frames));
        for (std::int64_t t = 0; t < frames; ++t)
          means[static_cast<std::size_t>(t)] = static_cast<float>(mel.value(t));
        // The function sees the means of the whole window, padding included, since mel_length is
        // not read here. Each class it returns is used as an index into the logits, so it must lie
        // between 0 and 28.
        const std::vector<std::int64_t> chosen = classes(means);
        platform::MultiArray logits({1, frames, kCtcClasses}, MultiArrayDataType::float32);
        // Every class starts at -10, so the loop has to raise just one entry per frame. Answers
        // beyond the window's frames are ignored.
        logits.fill(-10.0);
        for (std::int64_t t = 0; t < frames; ++t) {
          const bool answered = t < static_cast<std::int64_t>(chosen.size());
          logits.setValue({0, t, answered ? chosen[static_cast<std::size_t>(t)] : kCtcBlank}, 10.0);
        }
        return platform::FeatureDictionary{{"ctc_head_raw_output", logits}};
      });
  std::map<std::int64_t, std::string> vocabulary;
  // The blank is left out here too, matching the tokenizer files.
  for (std::int64_t id = 0; id < kCtcBlank; ++id) vocabulary[id] = pieceOf(id);
  return std::make_shared<const CtcModels>(CtcModels{mel, encoder, CtcModels::defaultConfiguration(),
                                                     vocabulary, CtcModelVariant::ctc110m, folder});
}

}  // namespace rivulet::testing
