/*
 * Writes small TorchScript models whose outputs are plain arithmetic on their inputs, plus a
 * lexicon and a reference clip, so the engine can run from text to waveform without trained
 * weights. A builder pairs the model's source with a description in which -1 marks a dimension
 * that varies. The channel counts have to agree from stage to stage: the 4 of t_en return in asr,
 * the 5 of d in en. Tests that change files work on a copy of the shared set, because other tests
 * in the process read the same folder.
 */
#include "tests/Rivulet/tts/styletts2/support/StyleTTS2TestModels.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet::testing {

namespace {

using platform::FeatureDescription;
using platform::MultiArrayDataType;
using testing_support::TorchScriptModel;
namespace Names = ModelNames::StyleTTS2;

constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;

// Stacks four channels from the ids: id 50 gives 0.5, 0.25, 1 and 0. Indexing with [0] takes the
// batch dimension off and unsqueeze puts it back, for a shape of [1, 4, T].
TorchScriptModel textEncoder() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["tokens"].float() / 100.0
    return {"t_en": torch.stack([x[0], x[0] * 0.5, torch.ones_like(x[0]), x[0] * 0.0], 0).unsqueeze(0)}
)",
          .description = {
              .inputs = {{"tokens", i32, {1, -1}}, {"input_lengths", i32, {1}}, {"text_mask", f32, {1, -1}}},
              .outputs = {{"t_en", f32, {1, 4, -1}}}}};
}

// Multiplying by the mask turns padded positions into 0, so a wrong mask changes the output. An
// unmasked id 50 becomes 0.5 in all 8 channels of bert_dur and all 6 of d_en.
TorchScriptModel bert() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["input_ids"].float() * inputs["attention_mask"].float() / 100.0
    t = ids.shape[1]
    dur = ids.reshape([1, t, 1]).repeat([1, 1, 8])
    return {"bert_dur": dur, "d_en": ids.reshape([1, 1, t]).repeat([1, 6, 1])}
)",
          .description = {.inputs = {{"input_ids", i32, {1, -1}}, {"attention_mask", i32, {1, -1}}},
                          .outputs = {{"bert_dur", f32, {1, -1, 8}}, {"d_en", f32, {1, 6, -1}}}}};
}

// Averaging over time leaves 80 values whatever the clip's length; three copies and the first 16
// again make 3 x 80 + 16 = 256.
TorchScriptModel refEncoder() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    m = inputs["mel"].mean(dim=3).reshape([1, 80])
    return {"ref_s": torch.tanh(torch.cat([m, m, m, m[:, :16]], 1))}
)",
          .description = {.inputs = {{"mel", f32, {1, 1, 80, -1}}}, .outputs = {{"ref_s", f32, {1, 256}}}}};
}

// The four auxiliary noises are summed and weighted by 0.01 with the initial one, so the noise
// shows in the result without outweighing the reference features.
TorchScriptModel sampler() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    noise = inputs["noise_init"].reshape([1, 256]) + inputs["noises_aux"].sum(0).reshape([1, 256])
    s = inputs["features"] * 0.5 + noise * 0.01 + inputs["embedding"].mean()
    return {"s_pred": torch.tanh(s)}
)",
          .description = {.inputs = {{"noise_init", f32, {1, 1, 256}},
                                     {"noises_aux", f32, {4, 1, 1, 256}},
                                     {"embedding", f32, {1, -1, 8}},
                                     {"features", f32, {1, 256}}},
                          .outputs = {{"s_pred", f32, {1, 256}}}}};
}

// d is d_en with tokens first and cut from 6 channels to the 5 that the next stage declares. The
// logits ignore the text, which keeps the waveform's length predictable.
TorchScriptModel durationPredictor() {
  // Logits of 2.0 in three bins: 3 x 0.88 rounds to 3 frames a token.
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    d_en = inputs["d_en"]
    n = d_en.shape[2]
    d = d_en.transpose(1, 2)[:, :, :5] + inputs["s"].mean()
    return {"d": d, "logits": torch.full([1, n, 3], 2.0)}
)",
          .description = {
              .inputs = {{"d_en", f32, {1, -1, -1}}, {"s", f32, {1, 128}}, {"text_mask", f32, {1, -1}}},
              .outputs = {{"d", f32, {1, -1, 5}}, {"logits", f32, {1, -1, 3}}}}};
}

// repeat appends the whole row a second time, so levels a, b become a, b, a, b. That gives the two
// values a frame which the decoder stage takes.
TorchScriptModel f0nHarSource() {
  return {
      .source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    en = inputs["en"]
    f = en.shape[2]
    level = en.mean(1) + inputs["s"].mean()
    return {"f0_pred": level.repeat([1, 2]), "n_pred": level.repeat([1, 2]) * 0.5,
            "source_har": torch.zeros([1, 1, f * 300])}
)",
      .description = {
          .inputs = {{"en", f32, {1, 5, -1}}, {"s", f32, {1, 128}}},
          .outputs = {{"f0_pred", f32, {1, -1}}, {"n_pred", f32, {1, -1}}, {"source_har", f32, {1, 1, -1}}}}};
}

// The inputs enter through their means, so a change in asr, f0_pred or ref shifts the whole
// output. Two columns a frame go on to the upsampler.
TorchScriptModel decoderPre() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    asr = inputs["asr"]
    f = asr.shape[2]
    level = asr.mean() + inputs["f0_pred"].mean() * 0.1 + inputs["ref"].mean()
    return {"x_pre": torch.zeros([1, 512, 2 * f]) + level}
)",
          .description = {.inputs = {{"asr", f32, {1, 4, -1}},
                                     {"f0_pred", f32, {1, -1}},
                                     {"n_pred", f32, {1, -1}},
                                     {"ref", f32, {1, 128}}},
                          .outputs = {{"x_pre", f32, {1, 512, -1}}}}};
}

// 150 samples for each of two columns make 300 a frame. The factor 0.5 bounds the wave, and the
// mean of x_pre only moves its phase.
TorchScriptModel decoderUpsample() {
  return {
      .source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["x_pre"]
    t = torch.arange(x.shape[2] * 150).float()
    return {"waveform": (0.5 * torch.sin(t * 0.05 + x.mean())).unsqueeze(0)}
)",
      .description = {
          .inputs = {{"x_pre", f32, {1, 512, -1}}, {"ref", f32, {1, 128}}, {"har_source", f32, {1, 1, -1}}},
          .outputs = {{"waveform", f32, {1, -1}}}}};
}

void write(const std::filesystem::path& folder, std::string_view name, const TorchScriptModel& model) {
  testing_support::writeTorchScriptModel(folder / name, model);
}

void writeSet(const std::filesystem::path& root) {
  const auto models = root / "styletts2";
  write(models, Names::textEncoderFile, textEncoder());
  write(models, Names::bertFile, bert());
  write(models, Names::refEncoderFile, refEncoder());
  write(models, Names::fusedDiffusionSamplerFile, sampler());
  write(models, Names::durationPredictorFile, durationPredictor());
  write(models, Names::fusedF0nHarSourceFile, f0nHarSource());
  write(models, Names::decoderPreFile, decoderPre());
  write(models, Names::decoderUpsampleFile, decoderUpsample());
  // The models read their length from the input, so the buckets reuse the same builders.
  for (const auto name : {Names::bertT64File, Names::bertT128File, Names::bertT256File})
    write(models, name, bert());
  for (const auto name : {Names::fusedDiffusionSamplerT64File, Names::fusedDiffusionSamplerT128File,
                          Names::fusedDiffusionSamplerT256File})
    write(models, name, sampler());
  writeStyleTTS2FrontEnd(root);
}

}  // namespace

void writeStyleTTS2FrontEnd(const std::filesystem::path& root) {
  const auto frontEnd = root / "kokoro";
  // The folder has to exist first: std::ofstream creates no directories and would fail without
  // throwing.
  std::filesystem::create_directories(frontEnd);
  writeCopyingG2PModels(frontEnd);
  std::ofstream(frontEnd / "us_lexicon_cache.json") << R"({
    "lower": {"hello": ["h", "ə", "l", "O"], "world": ["w", "ɜ", "ɹ", "l", "d"], "the": ["ð", "ə"],
              "quick": ["k", "w", "ɪ", "k"], "fox": ["f", "ɑ", "k", "s"], "a": ["ə"]},
    "caseSensitive": {"A": ["A"], "B": ["b", "i"], "C": ["s", "i"]}})";
}

const std::filesystem::path& styleTTS2TinySet() {
  return testing_support::writtenOnce([](const std::filesystem::path& folder) { writeSet(folder); });
}

void copyStyleTTS2TinySet(const std::filesystem::path& root, bool withLexicon) {
  const auto& source = styleTTS2TinySet();
  // Without an overwrite option this throws if one of the files is already in `root`.
  std::filesystem::copy(source, root, std::filesystem::copy_options::recursive);
  if (!withLexicon) std::filesystem::remove(root / "kokoro" / "us_lexicon_cache.json");
}

// A sine of 0.07 radians a sample, about 267 Hz at 24 kHz, peaking at 0.3. `samples` must not be
// negative, since the cast would turn it into a huge size.
void writeReferenceClip(const std::filesystem::path& file, int samples) {
  std::vector<float> clip(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) clip[i] = 0.3f * std::sin(0.07f * static_cast<float>(i));
  const auto bytes = AudioWAV::data(clip, 24000.0, false);
  // Binary mode matters on Windows, where text mode would expand each 0x0A byte into two.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace rivulet::testing
