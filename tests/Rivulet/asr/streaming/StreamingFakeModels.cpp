/*
 * Builds scripted models, tiny TorchScript decoders and tone audio whose transcript can be worked
 * out by hand. segments() writes tones at two amplitudes, and levels() measures the same
 * amplitudes and silence once through AudioMelSpectrogram. loudness() and soundThreshold() both
 * read those measured midpoints, so a model scripted in C++ and one written in TorchScript agree
 * on what counts as silent. FakeModelFiles hands out its registered models through a loader
 * closure that points back at it. The decoders echo the token they are fed, which lets a joint
 * compare it with the current frame.
 */
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet::streaming_test {

// The answer is moved into the model's closure and sees only the inputs: the state argument is
// dropped, so an answer that must remember earlier calls has to keep that itself.
std::shared_ptr<testing_support::FakeModel> scripted(Answer answer, platform::ModelDescription description) {
  return std::make_shared<testing_support::FakeModel>(
      std::move(description),
      [answer = std::move(answer)](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        return answer(input);
      });
}

platform::ModelDescription takingTheLastChunkAtTrueLength() {
  platform::ModelDescription description;
  description.metadata.emplace(platform::contract::streaming::lastChunkKey,
                               platform::contract::streaming::lastChunkAtTrueLength);
  return description;
}

platform::MultiArray floats(std::vector<std::int64_t> shape, float value) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  array.fill(value);
  return array;
}

platform::MultiArray int32s(std::vector<std::int64_t> shape, std::int32_t value) {
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::int32);
  array.fill(value);
  return array;
}

platform::MultiArray oneHot(std::int64_t size, std::int64_t index) {
  platform::MultiArray array = floats({1, 1, 1, size}, 0);
  // The three leading dimensions are 1, so the flat index equals the position on the last axis.
  array.setValue(index, 1);
  return array;
}

double scalar(const platform::FeatureProvider& input, const std::string& name) {
  const auto value = input.featureValue(name);
  // A missing input throws with its name, so a wrongly named feature shows up as that name instead
  // of as an empty optional being read.
  if (!value) throw std::runtime_error("no input " + name);
  return value->value(0);
}

// The closure keeps `this`, so the object must outlive every loader taken from it. The lookup runs
// at load time, which means models added after this call are still found.
FolderModelLoader FakeModelFiles::loader() {
  return [this](const std::filesystem::path& folder, const platform::ModelConfiguration&) {
    // Counted before the lookup, so a load that throws is counted too.
    ++loads;
    // Only the last path component is the key: "a/b/decoder.mlmodelc" finds "decoder.mlmodelc",
    // whatever folder holds it.
    const std::string file = folder.filename().string();
    const auto found = models_.find(file);
    if (found == models_.end()) throw std::runtime_error("no model " + file);
    return found->second;
  };
}

namespace {

// A 1000 Hz sine at 16000 samples a second repeats every 16 samples; index 4 is its first peak and
// returns the amplitude itself.
float toneSample(std::size_t index, float amplitude) {
  return amplitude * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(index) / 16000.0));
}

float loudest(std::span<const float> samples) {
  AudioMelSpectrogram mel{AudioMelSpectrogram::Settings{}};
  const auto flat = mel.computeFlat(samples, 0);
  return *std::max_element(flat.mel.begin(), flat.mel.end());
}

struct Levels {
  float loudFromQuiet;
  float quietFromSilence;
};

// Measured on first use and kept for the whole program, so the returned reference stays valid and
// the spectrograms are computed once.
const Levels& levels() {
  static const Levels value = [] {
    // 2560 samples are two full segments of 1280.
    std::vector<float> loud(2560), quiet(2560), silence(2560, 0.0f);
    for (std::size_t i = 0; i < loud.size(); ++i) {
      loud[i] = toneSample(i, 0.5f);
      quiet[i] = toneSample(i, 0.02f);
    }
    const float l = loudest(loud), q = loudest(quiet), s = loudest(silence);
    // Each boundary lies halfway between two neighbouring peak levels. Measuring them keeps the
    // boundaries right if the spectrogram's scaling changes, as long as the three levels stay
    // apart.
    return Levels{(l + q) / 2, (q + s) / 2};
  }();
  return value;
}

}  // namespace

std::vector<float> segments(const std::string& pattern, std::size_t lastLength) {
  std::vector<float> samples;
  for (std::size_t s = 0; s < pattern.size(); ++s) {
    // Only the last segment takes `lastLength`: "HL" with 600 gives 1280 + 600 = 1880 samples. An
    // empty pattern gives no samples.
    const std::size_t length = s + 1 == pattern.size() ? lastLength : 1280;
    const float amplitude = pattern[s] == 'H' ? 0.5f : pattern[s] == 'L' ? 0.02f : 0.0f;
    // The index is the position in the whole signal, so the tone's phase runs on across segment
    // borders and two adjacent 'H' segments form one unbroken tone.
    for (std::size_t i = 0; i < length; ++i) samples.push_back(toneSample(samples.size(), amplitude));
  }
  return samples;
}

int loudness(const platform::MultiArray& mel, std::int64_t from, std::int64_t to) {
  // Starting at minus infinity makes an empty column range class 0, the same as silence.
  float top = -std::numeric_limits<float>::infinity();
  // Columns are clamped to the array, so a caller may ask for a range that begins before 0 or ends
  // past the width. The loudest band in the range decides the class.
  for (std::int64_t m = 0; m < mel.shape()[1]; ++m)
    for (std::int64_t f = std::max<std::int64_t>(from, 0); f < std::min(to, mel.shape()[2]); ++f)
      top = std::max(top, static_cast<float>(mel.value({0, m, f})));
  return top > levels().loudFromQuiet ? 2 : top > levels().quietFromSilence ? 1 : 0;
}

float soundThreshold() { return levels().quietFromSilence; }

platform::PcmBuffer pcm(std::span<const float> samples) {
  return platform::PcmBuffer::monoFloat(samples, 16000);
}

platform::ModelDescription nemotronEncoderDescription(std::vector<std::int64_t> melShape,
                                                      std::vector<platform::FeatureDescription> extraInputs) {
  using namespace testing_support::tiny_models;
  platform::ModelDescription description{.inputs = {{"mel", f32, std::move(melShape)},
                                                    {"mel_length", i32, {1}},
                                                    {"cache_channel", f32, {1, 1, 2, 2}},
                                                    {"cache_time", f32, {1, 1, 2, 2}},
                                                    {"cache_len", i32, {1}}},
                                         .outputs = {{"encoded", f32, {1, 1, 2}},
                                                     {"cache_channel_out", f32, {1, 1, 2, 2}},
                                                     {"cache_time_out", f32, {1, 1, 2, 2}},
                                                     {"cache_len_out", i32, {1}}}};
  // Extra inputs go after the five fixed ones, so the fixed ones keep their positions.
  for (auto& input : extraInputs) description.inputs.push_back(std::move(input));
  return description;
}

void writeNemotronDecoder(const std::filesystem::path& model, const std::string& hiddenOut) {
  using namespace testing_support::tiny_models;
  // `hiddenOut` is pasted into the script as text, so it can use `inputs` and `token`. Token 3
  // gives decoder_out [[[3], [3]]], the declared [1, 2, 1].
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    token = inputs["token"].float().reshape([1, 1, 1])
    return {"decoder_out": torch.cat([token, token], dim=1), "c_out": inputs["c_in"], "h_out": )" +
                             hiddenOut + "}\n";
  testing_support::writeTorchScriptModel(model, {.source = source,
                                                 .description = {.inputs = {{"token", i32, {1, 1}},
                                                                            {"token_length", i32, {1}},
                                                                            {"h_in", f32, {1, 1, 2}},
                                                                            {"c_in", f32, {1, 1, 2}}},
                                                                 .outputs = {{"decoder_out", f32, {1, 2, 1}},
                                                                             {"h_out", f32, {1, 1, 2}},
                                                                             {"c_out", f32, {1, 1, 2}}}}});
}

// `layers` only sets the declared state shapes; the script returns the states as they came, so it
// has to match the layer count the recognizer feeds.
void writeTokenEchoDecoder(const std::filesystem::path& model, std::int64_t layers) {
  using namespace testing_support::tiny_models;
  testing_support::writeTorchScriptModel(model,
                                         {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"decoder": inputs["targets"].float().reshape([1, 1, 1]),
            "h_out": inputs["h_in"], "c_out": inputs["c_in"]}
)",
                                          .description = {.inputs = {{"targets", i32, {1, 1}},
                                                                     {"target_length", i32, {1}},
                                                                     {"h_in", f32, {layers, 1, 640}},
                                                                     {"c_in", f32, {layers, 1, 640}}},
                                                          .outputs = {{"decoder", f32, {1, 1, 1}},
                                                                      {"h_out", f32, {layers, 1, 640}},
                                                                      {"c_out", f32, {layers, 1, 640}}}}});
}

}  // namespace rivulet::streaming_test
