// The whole recognizer on models of the real Parakeet TDT 0.6B shape with random weights
// (the cost does not depend on the values): a FastConformer encoder of 24 layers (width
// 1024, 8 heads, feed-forward 4096, convolution kernel 9, 8x subsampling of 128 mel bands),
// a 2-layer LSTM prediction network of width 640 and a joint over 8192 tokens plus blank
// and 5 durations. Reports the real-time factor of 60 s of audio, transcribed in one call
// through the long-audio chunk driver (five overlapping 15 s chunks, one after another when
// the model threads already fill the cores),
// at 4 threads per model call, and the peak resident memory, for float32 weights and for
// the encoder's linear layers (its pointwise convolutions included) dynamically quantized
// to int8. Target: RTF under 0.05.
//
// The program writes the model folders with a child run of itself
// (`bench_parakeet_rtf --write-models <folder> <float32|int8>`), so the measuring process's
// peak memory holds only the loaded models and the transcription. Run one precision per
// process (--benchmark_filter=transcribeMinute/0, then /1): peak memory is per process, and
// a second 2 GB model set loaded after the first runs slower. Not run by ctest.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <torch/script.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "tests/support/parakeet/QuantizedLinear.hpp"

namespace {

using platform::FeatureDescription;
using platform::ModelDescription;
using platform::MultiArrayDataType;

constexpr int kLayers = 24;
constexpr int kWidth = 1024;
constexpr int kHeads = 8;
constexpr int kFeedForward = 4096;
constexpr int kKernel = 9;
constexpr int kMels = 128;
constexpr int kSubsamplingChannels = 256;
constexpr int kDecoderWidth = 640;
constexpr int kVocabulary = 8192;
constexpr int kDurations = 5;
constexpr int kMinuteSamples = 60 * 16000;

// A module under construction: random weights as buffers, linear layers either as float
// weights or as int8 packed parameters, and the source that uses them.
class ModuleWriter {
 public:
  explicit ModuleWriter(bool quantizeLinears) : module_("ParakeetShape"), quantize_(quantizeLinears) {}

  std::string tensor(const std::string& name, at::IntArrayRef shape, double scale) {
    module_.register_buffer(name, at::randn(shape) * scale);
    return "self." + name;
  }
  std::string constant(const std::string& name, at::Tensor value) {
    module_.register_buffer(name, std::move(value));
    return "self." + name;
  }
  // Source text applying a linear layer of `in` to `out` features to `input`.
  std::string linear(const std::string& name, int in, int out, const std::string& input) {
    const at::Tensor weight = at::randn({out, in}) / std::sqrt(static_cast<double>(in));
    const at::Tensor bias = at::zeros({out});
    if (!quantize_) {
      module_.register_buffer(name + "_w", weight);
      module_.register_buffer(name + "_b", bias);
      return "torch.linear(" + input + ", self." + name + "_w, self." + name + "_b)";
    }
    const c10::IValue packed = testing_support::parakeet::packQuantizedLinear(weight, bias);
    module_.register_attribute(name + "_p", packed.type(), packed);
    return "quantized.linear_dynamic(" + input + ", self." + name + "_p, False)";
  }

  void save(const std::filesystem::path& folder, const std::string& source,
            const ModelDescription& description) {
    std::filesystem::create_directories(folder);
    testing_support::parakeet::defineWithQuantizedOps(module_, source);
    module_.save((folder / "model.pt").string());
    std::ofstream(folder / "model.json") << description.toJson();
  }

 private:
  torch::jit::Module module_;
  bool quantize_;
};

FeatureDescription feature(const char* name, MultiArrayDataType type, std::vector<std::int64_t> shape) {
  return {name, type, std::move(shape)};
}

void writePreprocessor(const std::filesystem::path& folder) {
  ModuleWriter writer(false);
  const std::string window = writer.constant("window", at::hann_window(400));
  const std::string filterbank = writer.tensor("filterbank", {kMels, 257}, 0.05);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    audio = inputs["audio_signal"].reshape([-1])
    spectrum = torch.stft(audio, 512, 160, 400, )" +
                             window + R"(, True, "reflect", False, None, True)
    power = spectrum.real * spectrum.real + spectrum.imag * spectrum.imag
    mel = torch.log(torch.matmul()" +
                             filterbank + R"(.abs(), power) + 1e-6).unsqueeze(0)
    length = (torch.div(inputs["audio_length"], 160, rounding_mode="floor") + 1).int()
    return {"mel": mel, "mel_length": length}
)";
  writer.save(folder, source,
              {.inputs = {feature("audio_signal", MultiArrayDataType::float32, {1, -1}),
                          feature("audio_length", MultiArrayDataType::int32, {1})},
               .outputs = {feature("mel", MultiArrayDataType::float32, {1, kMels, -1}),
                           feature("mel_length", MultiArrayDataType::int32, {1})}});
}

std::string feedForward(ModuleWriter& writer, const std::string& prefix) {
  const std::string norm = writer.constant(prefix + "_ln_w", at::ones({kWidth}));
  const std::string normBias = writer.constant(prefix + "_ln_b", at::zeros({kWidth}));
  std::string text =
      "    y = torch.layer_norm(x, [" + std::to_string(kWidth) + "], " + norm + ", " + normBias + ", 1e-5)\n";
  text += "    y = torch.silu(" + writer.linear(prefix + "_1", kWidth, kFeedForward, "y") + ")\n";
  text += "    x = x + 0.5 * " + writer.linear(prefix + "_2", kFeedForward, kWidth, "y") + "\n";
  return text;
}

std::string conformerLayer(ModuleWriter& writer, int layer) {
  const std::string p = "l" + std::to_string(layer);
  const std::string width = std::to_string(kWidth);
  const std::string heads = std::to_string(kHeads);
  const std::string headWidth = std::to_string(kWidth / kHeads);
  std::string text = feedForward(writer, p + "_ff1");
  // Multi-head self-attention with relative positions.
  text += "    y = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_att_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_att_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  text += "    q = " + writer.linear(p + "_q", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  text += "    k = " + writer.linear(p + "_k", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  text += "    v = " + writer.linear(p + "_v", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  text += "    pe = " + writer.linear(p + "_pos", kWidth, kWidth, "positions") + ".reshape([1, 2 * t - 1, " +
          heads + ", " + headWidth + "]).transpose(1, 2)\n";
  text += "    ac = torch.matmul(q + " + writer.tensor(p + "_u", {kHeads, 1, kWidth / kHeads}, 0.02) +
          ", k.transpose(2, 3))\n";
  text += "    bd = torch.matmul(q + " + writer.tensor(p + "_vb", {kHeads, 1, kWidth / kHeads}, 0.02) +
          ", pe.transpose(2, 3))\n";
  text += "    bd = torch.constant_pad_nd(bd, [1, 0], 0.0).reshape([1, " + heads +
          ", 2 * t, t - 1 + 1])[:, :, 1:].reshape([1, " + heads + ", t, 2 * t - 1])[:, :, :, :t]\n";
  text +=
      "    attention = torch.softmax((ac + bd) / " + std::to_string(std::sqrt(kWidth / kHeads)) + ", -1)\n";
  text += "    y = torch.matmul(attention, v).transpose(1, 2).reshape([1, t, " + width + "])\n";
  text += "    x = x + " + writer.linear(p + "_o", kWidth, kWidth, "y") + "\n";
  // Convolution module.
  // Pointwise convolutions are linear layers over the channels; written as such so the
  // int8 form quantizes them with the others.
  text += "    y = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_conv_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_conv_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  text +=
      "    y = torch.glu(" + writer.linear(p + "_pw1", kWidth, 2 * kWidth, "y") + ", -1).transpose(1, 2)\n";
  text += "    y = torch.conv1d(y, " + writer.tensor(p + "_dw", {kWidth, 1, kKernel}, 0.3) +
          ", None, [1], [" + std::to_string(kKernel / 2) + "], [1], " + width + ")\n";
  text += "    y = torch.silu(y * " + writer.constant(p + "_bn_s", at::ones({kWidth, 1})) + " + " +
          writer.constant(p + "_bn_b", at::zeros({kWidth, 1})) + ").transpose(1, 2)\n";
  text += "    x = x + " + writer.linear(p + "_pw2", kWidth, kWidth, "y") + "\n";
  text += feedForward(writer, p + "_ff2");
  text += "    x = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_out_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_out_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  return text;
}

void writeEncoder(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  const std::string c = std::to_string(kSubsamplingChannels);
  std::string source =
      R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["mel"].transpose(1, 2).unsqueeze(1)
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub1", {kSubsamplingChannels, 1, 3, 3}, 0.3) + R"(, None, [2, 2], [1, 1]))
    x = torch.conv2d(x, )" +
      writer.tensor("sub2_dw", {kSubsamplingChannels, 1, 3, 3}, 0.3) + ", None, [2, 2], [1, 1], [1, 1], " +
      c + R"()
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub2_pw", {kSubsamplingChannels, kSubsamplingChannels, 1, 1}, 0.06) + R"())
    x = torch.conv2d(x, )" +
      writer.tensor("sub3_dw", {kSubsamplingChannels, 1, 3, 3}, 0.3) + ", None, [2, 2], [1, 1], [1, 1], " +
      c + R"()
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub3_pw", {kSubsamplingChannels, kSubsamplingChannels, 1, 1}, 0.06) + R"())
    t = x.size(2)
    x = x.transpose(1, 2).reshape([1, t, -1])
    x = )" +
      writer.linear("sub_out", kSubsamplingChannels * (kMels / 8), kWidth, "x") + R"(
    distance = torch.arange(t - 1, -t, -1).float().unsqueeze(1)
    frequencies = torch.exp(torch.arange(0, )" +
      std::to_string(kWidth) + R"(, 2).float() * (-9.210340371976184 / )" + std::to_string(kWidth) + R"())
    angles = distance * frequencies.unsqueeze(0)
    positions = torch.stack([torch.sin(angles), torch.cos(angles)], 2).reshape([1, 2 * t - 1, )" +
      std::to_string(kWidth) + R"(])
)";
  for (int layer = 0; layer < kLayers; ++layer) source += conformerLayer(writer, layer);
  source += R"(    length = torch.div(inputs["mel_length"] + 7, 8, rounding_mode="floor").int()
    return {"encoder": x.transpose(1, 2).contiguous(), "encoder_length": length}
)";
  writer.save(folder, source,
              {.inputs = {feature("mel", MultiArrayDataType::float32, {1, kMels, -1}),
                          feature("mel_length", MultiArrayDataType::int32, {1})},
               .outputs = {feature("encoder", MultiArrayDataType::float32, {1, kWidth, -1}),
                           feature("encoder_length", MultiArrayDataType::int32, {1})}});
}

void writeDecoder(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.embedding()" +
                       writer.tensor("embedding", {kVocabulary + 1, kDecoderWidth}, 0.1) +
                       R"(, inputs["targets"].long()).reshape([1, 640])
    h_in = inputs["h_in"]
    c_in = inputs["c_in"]
    hs: List[Tensor] = []
    cs: List[Tensor] = []
)";
  for (int layer = 0; layer < 2; ++layer) {
    const std::string l = std::to_string(layer);
    source += "    gates = " + writer.linear("wih" + l, kDecoderWidth, 4 * kDecoderWidth, "x") + " + " +
              writer.linear("whh" + l, kDecoderWidth, 4 * kDecoderWidth, "h_in[" + l + "]") + "\n";
    source += "    i, f, g, o = gates.chunk(4, 1)\n";
    source += "    c = torch.sigmoid(f) * c_in[" + l + "] + torch.sigmoid(i) * torch.tanh(g)\n";
    source += "    x = torch.sigmoid(o) * torch.tanh(c)\n    hs.append(x)\n    cs.append(c)\n";
  }
  source +=
      R"(    return {"decoder": x.reshape([1, 640, 1]), "h_out": torch.stack(hs, 0), "c_out": torch.stack(cs, 0)}
)";
  writer.save(folder, source,
              {.inputs = {feature("targets", MultiArrayDataType::int32, {1, 1}),
                          feature("target_length", MultiArrayDataType::int32, {1}),
                          feature("h_in", MultiArrayDataType::float32, {2, 1, kDecoderWidth}),
                          feature("c_in", MultiArrayDataType::float32, {2, 1, kDecoderWidth})},
               .outputs = {feature("decoder", MultiArrayDataType::float32, {1, kDecoderWidth, 1}),
                           feature("h_out", MultiArrayDataType::float32, {2, 1, kDecoderWidth}),
                           feature("c_out", MultiArrayDataType::float32, {2, 1, kDecoderWidth})}});
}

void writeJoint(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  // Random weights score every frame alike; a blank logit that swings with a hash of the
  // frame makes about one frame in four a token, the token rate of fast speech.
  at::Tensor blank = at::zeros({kVocabulary + 1 + kDurations});
  blank[kVocabulary] = 1.0;
  const std::string blankOneHot = writer.constant("blank", blank);
  const std::string bias = writer.constant("out_b", blank * 3.0);
  const std::string source =
      R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    encoder = )" +
      writer.linear("enc", kWidth, kDecoderWidth, "inputs[\"encoder_step\"].reshape([1, 1024])") + R"(
    decoder = )" +
      writer.linear("dec", kDecoderWidth, kDecoderWidth, "inputs[\"decoder_step\"].reshape([1, 640])") + R"(
    logits = )" +
      writer.linear("out", kDecoderWidth, kVocabulary + 1 + kDurations, "torch.relu(encoder + decoder)") +
      " + " + bias + R"(
    swing = torch.sin(inputs["encoder_step"][0, 0, 0] * 997.0)
    logits = logits + )" +
      blankOneHot + R"( * (6.0 * (swing + 0.7))
    tokens = logits[:, :8193]
    probabilities = torch.softmax(tokens, 1)
    best = torch.max(probabilities, 1)
    duration = torch.argmax(logits[:, 8193:], 1)
    return {"token_id": best[1].int().reshape([1, 1, 1]), "token_prob": best[0].reshape([1, 1, 1]),
            "duration": duration.int().reshape([1, 1, 1])}
)";
  writer.save(folder, source,
              {.inputs = {feature("encoder_step", MultiArrayDataType::float32, {1, kWidth, 1}),
                          feature("decoder_step", MultiArrayDataType::float32, {1, kDecoderWidth, 1})},
               .outputs = {feature("token_id", MultiArrayDataType::int32, {1, 1, 1}),
                           feature("token_prob", MultiArrayDataType::float32, {1, 1, 1}),
                           feature("duration", MultiArrayDataType::int32, {1, 1, 1})}});
}

void writeModelSet(const std::filesystem::path& folder, bool quantized) {
  c10::InferenceMode inference;
  at::manual_seed(7);
  writePreprocessor(folder / "Preprocessor.mlmodelc");
  writeEncoder(folder / "Encoder.mlmodelc", quantized);
  // The prediction network and the joint run once per token or frame on one vector, where
  // dynamic quantization costs more than it saves (measured: the int8 joint ran 1.6x
  // slower), so they stay float32.
  writeDecoder(folder / "Decoder.mlmodelc", false);
  writeJoint(folder / "JointDecisionv3.mlmodelc", false);
  std::ofstream vocabulary(folder / "parakeet_vocab.json");
  vocabulary << "[";
  for (int id = 0; id < kVocabulary; ++id) vocabulary << (id ? "," : "") << "\"\\u2581t" << id << "\"";
  vocabulary << "]";
}

std::filesystem::path g_program;

// The model set of one precision, written once per process by a child run.
const std::filesystem::path& modelSet(bool quantized) {
  static std::map<bool, std::filesystem::path> written;
  auto found = written.find(quantized);
  if (found != written.end()) return found->second;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("parakeet-rtf-" + std::to_string(::getpid()) + (quantized ? "-int8" : "-float32"));
  const std::string command = "'" + g_program.string() + "' --write-models '" + folder.string() + "' " +
                              (quantized ? "int8" : "float32");
  if (std::system(command.c_str()) != 0) throw std::runtime_error("writing the model set failed");
  return written.emplace(quantized, folder).first->second;
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void transcribeMinute(benchmark::State& state) {
  const bool quantized = state.range(0) == 1;
  const std::filesystem::path& folder = modelSet(quantized);
  platform::ModelConfiguration configuration = rivulet::AsrModels::defaultConfiguration();
  configuration.threadCount = 4;
  rivulet::AsrModels models;
  models.preprocessor = platform::Model::load(folder / "Preprocessor.mlmodelc", configuration);
  models.encoder = platform::Model::load(folder / "Encoder.mlmodelc", configuration);
  models.decoder = platform::Model::load(folder / "Decoder.mlmodelc", configuration);
  models.joint = platform::Model::load(folder / "JointDecisionv3.mlmodelc", configuration);
  models.configuration = configuration;
  models.vocabulary = rivulet::AsrModels::loadVocabulary(folder, rivulet::AsrModelVersion::v3);
  models.version = rivulet::AsrModelVersion::v3;
  rivulet::AsrManager manager(rivulet::ASRConfig::defaultConfig(), models);

  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> minute(kMinuteSamples);
  for (float& sample : minute) sample = noise(random);

  std::size_t tokens = 0;
  for (auto _ : state) {
    rivulet::TdtDecoderState decoderState(manager.decoderLayerCount());
    tokens += manager.transcribe(std::span<const float>(minute), decoderState).tokenTimings->size();
  }
  const double seconds = static_cast<double>(kMinuteSamples) / 16000.0;
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * seconds,
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_mb"] = peakResidentMegabytes();
  state.counters["tokens_per_minute"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
  state.SetLabel(quantized ? "encoder linear layers int8" : "float32");
}
BENCHMARK(transcribeMinute)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-models") {
    writeModelSet(argv[2], std::string(argv[3]) == "int8");
    return 0;
  }
  g_program = std::filesystem::canonical("/proc/self/exe");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const bool quantized : {false, true}) {
    std::error_code ignored;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() /
            ("parakeet-rtf-" + std::to_string(::getpid()) + (quantized ? "-int8" : "-float32")),
        ignored);
  }
  return 0;
}
