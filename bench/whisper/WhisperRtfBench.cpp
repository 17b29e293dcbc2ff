// The Whisper decoding core on models of the real Whisper base shape with random weights
// (the cost does not depend on the values): a log-mel model of 80 bands over 30 s windows,
// an encoder of 6 layers (width 512, 8 heads, feed-forward 2048) and a text decoder of 6
// layers over the full 51865-token vocabulary whose key-value cache (6 × 512 rows, 224
// positions) the package keeps and copies every step. Reports, for 60 s of audio
// transcribed greedily at 4 threads per model call: the real-time factor of the whole
// transcription, of the mel and encoder stages, and of the decoding loop; the decoder's
// cost per token split into the model call and the package's own work (cache copies and
// masks, filters, sampling); and the peak resident memory. Reference figures from the same
// run: the encoder and the decoder model called directly, without the package around them.
// Target: RTF under 0.1. `--int8` writes every linear layer of the encoder and decoder (the
// output projection included) dynamically quantized to int8 instead of float32.
//
// The decoder computes the cross-attention keys and values of a window once, on the first
// call that sees its encoder output, as decoders do; the text is steered away from special
// tokens by a fixed logit bias so that every window decodes exactly `kSampleLength` tokens
// (about what 30 s of speech gives) instead of stopping at random. Models are written by a
// child process so that the measured process's peak memory holds only what transcribing
// needs. On a machine busy with other work, run it with OMP_WAIT_POLICY=passive as well: the
// decoder's many small operators each end in a thread barrier, and spinning threads that
// lose their cores turn every barrier into a wait for the scheduler. Not run by ctest.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <torch/script.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "Susurra/decoder/TextDecoder.hpp"
#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "Susurra/transcription/TranscribeTask.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"
#include "tests/support/parakeet/QuantizedLinear.hpp"

namespace {

using platform::FeatureDescription;
using platform::ModelDescription;
using platform::MultiArrayDataType;

constexpr int kLayers = 6;
constexpr int kWidth = 512;
constexpr int kHeads = 8;
constexpr int kFeedForward = 2048;
constexpr int kMels = 80;
constexpr int kFrames = 3000;
constexpr int kPositions = 1500;
constexpr int kVocabulary = 51865;
constexpr int kCacheLength = 224;
constexpr int kWindowSamples = 480000;
constexpr int kMinuteSamples = 60 * 16000;
constexpr int kSampleLength = 112;

bool quantized = false;  // --int8: linear layers dynamically quantized to int8

class ModuleWriter {
 public:
  ModuleWriter() : module_("WhisperBaseShape") {}

  std::string tensor(const std::string& name, at::Tensor value) {
    module_.register_buffer(name, std::move(value));
    return "self." + name;
  }
  void attribute(const std::string& name, const c10::TypePtr& type, const c10::IValue& value) {
    module_.register_attribute(name, type, value);
  }
  std::string random(const std::string& name, at::IntArrayRef shape, double scale) {
    return tensor(name, at::randn(shape) * scale);
  }
  std::string linear(const std::string& name, int in, int out, const std::string& input, bool bias = true) {
    if (quantized) return packed(name, at::randn({out, in}) / std::sqrt(static_cast<double>(in)), input);
    const std::string weight = random(name + "_w", {out, in}, 1.0 / std::sqrt(static_cast<double>(in)));
    if (!bias) return "torch.linear(" + input + ", " + weight + ")";
    return "torch.linear(" + input + ", " + weight + ", " + tensor(name + "_b", at::zeros({out})) + ")";
  }
  std::string layerNorm(const std::string& name, const std::string& input) {
    return "torch.layer_norm(" + input + ", [" + std::to_string(kWidth) + "], " +
           tensor(name + "_g", at::ones({kWidth})) + ", " + tensor(name + "_b", at::zeros({kWidth})) +
           ", 1e-5)";
  }
  // A linear layer of `weight` with a zero bias, as packed int8 parameters.
  std::string packed(const std::string& name, const at::Tensor& weight, const std::string& input) {
    const c10::IValue parameters =
        testing_support::parakeet::packQuantizedLinear(weight, at::zeros({weight.size(0)}));
    module_.register_attribute(name + "_p", parameters.type(), parameters);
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
};

FeatureDescription feature(const char* name, MultiArrayDataType type, std::vector<std::int64_t> shape) {
  return {name, type, std::move(shape)};
}

void writeMel(const std::filesystem::path& folder) {
  ModuleWriter writer;
  const std::string window = writer.tensor("window", at::hann_window(400));
  const std::string filters = writer.tensor("filters", at::rand({kMels, 201}) * 0.05);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    audio = inputs["audio"]
    spectrum = torch.stft(audio, 400, 160, 400, )" +
                             window + R"(, True, "reflect", False, None, True)
    power = spectrum.real * spectrum.real + spectrum.imag * spectrum.imag
    mel = torch.log10(torch.clamp(torch.matmul()" +
                             filters + R"(, power[:, :3000]), 1e-10))
    mel = torch.maximum(mel, mel.max() - 8.0)
    mel = (mel + 4.0) / 4.0
    return {"melspectrogram_features": mel.reshape([1, 80, 1, 3000])}
)";
  writer.save(
      folder / "MelSpectrogram.mlmodelc", source,
      {.inputs = {feature("audio", MultiArrayDataType::float32, {kWindowSamples})},
       .outputs = {feature("melspectrogram_features", MultiArrayDataType::float32, {1, kMels, 1, kFrames})}});
}

void writeEncoder(const std::filesystem::path& folder) {
  ModuleWriter writer;
  const std::string w = std::to_string(kWidth);
  std::string source =
      R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["melspectrogram_features"].reshape([1, 80, 3000])
    x = torch.gelu(torch.conv1d(mel, )" +
      writer.random("c1_w", {kWidth, kMels, 3}, 0.06) + ", " + writer.tensor("c1_b", at::zeros({kWidth})) +
      R"(, [1], [1]))
    x = torch.gelu(torch.conv1d(x, )" +
      writer.random("c2_w", {kWidth, kWidth, 3}, 0.025) + ", " + writer.tensor("c2_b", at::zeros({kWidth})) +
      R"(, [2], [1]))
    x = x.squeeze(0).transpose(0, 1) + )" +
      writer.random("pos", {kPositions, kWidth}, 0.1) + "\n";
  for (int l = 0; l < kLayers; ++l) {
    const std::string p = "e" + std::to_string(l);
    source += "    y = " + writer.layerNorm(p + "_ln1", "x") + "\n";
    source += "    q = " + writer.linear(p + "_q", kWidth, kWidth, "y") +
              ".reshape([1500, 8, 64]).transpose(0, 1)\n";
    source += "    k = " + writer.linear(p + "_k", kWidth, kWidth, "y", false) +
              ".reshape([1500, 8, 64]).transpose(0, 1)\n";
    source += "    v = " + writer.linear(p + "_v", kWidth, kWidth, "y") +
              ".reshape([1500, 8, 64]).transpose(0, 1)\n";
    source += "    a = torch.softmax(torch.matmul(q, k.transpose(1, 2)) * 0.125, -1)\n";
    source += "    o = torch.matmul(a, v).transpose(0, 1).reshape([1500, " + w + "])\n";
    source += "    x = x + " + writer.linear(p + "_o", kWidth, kWidth, "o") + "\n";
    source += "    y = " + writer.layerNorm(p + "_ln2", "x") + "\n";
    source += "    x = x + " +
              writer.linear(p + "_f2", kFeedForward, kWidth,
                            "torch.gelu(" + writer.linear(p + "_f1", kWidth, kFeedForward, "y") + ")") +
              "\n";
  }
  source += "    x = " + writer.layerNorm("post", "x") + "\n";
  source += "    return {\"encoder_output_embeds\": x.transpose(0, 1).reshape([1, " + w + ", 1, 1500])}\n";
  writer.save(
      folder / "AudioEncoder.mlmodelc", source,
      {.inputs = {feature("melspectrogram_features", MultiArrayDataType::float32, {1, kMels, 1, kFrames})},
       .outputs = {
           feature("encoder_output_embeds", MultiArrayDataType::float32, {1, kWidth, 1, kPositions})}});
}

void writeDecoder(const std::filesystem::path& folder) {
  ModuleWriter writer;
  const std::string w = std::to_string(kWidth);
  const std::string L = std::to_string(kCacheLength);
  const at::Tensor tokens = at::randn({kVocabulary, kWidth}) * 0.02;
  const std::string embedding = writer.tensor("tok", tokens);
  // The output projection shares the token embedding; quantized, it is packed apart.
  const std::string projection =
      quantized ? writer.packed("out", tokens, "x") : "torch.matmul(x, " + embedding + ".t())";
  at::Tensor bias = at::zeros({kVocabulary});
  bias.slice(0, 50257) = -30.0;  // text only: every window runs its full sample length
  const std::string logitBias = writer.tensor("logit_bias", bias);
  writer.tensor("cross_k", at::zeros({kLayers, kHeads, kPositions, 64}));
  writer.tensor("cross_v", at::zeros({kLayers, kHeads, kPositions, 64}));
  writer.attribute("cross_seen", c10::FloatType::get(), std::nan(""));
  std::string cross;  // the window's cross-attention keys and values, made once per window
  for (int l = 0; l < kLayers; ++l) {
    const std::string p = "x" + std::to_string(l);
    cross += "        self.cross_k[" + std::to_string(l) +
             "] = " + writer.linear(p + "_k", kWidth, kWidth, "e", false) +
             ".reshape([1500, 8, 64]).transpose(0, 1)\n";
    cross += "        self.cross_v[" + std::to_string(l) +
             "] = " + writer.linear(p + "_v", kWidth, kWidth, "e") +
             ".reshape([1500, 8, 64]).transpose(0, 1)\n";
  }
  std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    position = int(inputs["cache_length"][0].item())
    encoder = inputs["encoder_output_embeds"]
    seen = float(encoder.sum().item())
    if seen != self.cross_seen:
        e = encoder.reshape([)" +
                       w + R"(, 1500]).transpose(0, 1)
)" + cross + R"(        self.cross_seen = seen
    keys = inputs["key_cache"][0, :, 0, :].float()
    values = inputs["value_cache"][0, :, 0, :].float()
    padding = inputs["decoder_key_padding_mask"][0].float()
    x = torch.embedding()" +
                       embedding + R"(, inputs["input_ids"].long()) + )" +
                       writer.random("ppos", {448, kWidth}, 0.01) + R"([position].unsqueeze(0)
    alignment = torch.zeros([1, 1500])
)";
  // The fed token's keys and values go into this call's copy of the cache at its position,
  // where the update mask puts them; the package copies them into its own cache afterwards.
  for (int l = 0; l < kLayers; ++l) {
    const std::string p = "d" + std::to_string(l);
    const std::string rows = std::to_string(l * kWidth) + ":" + std::to_string((l + 1) * kWidth);
    source += "    y = " + writer.layerNorm(p + "_ln1", "x") + "\n";
    source += "    qkv = " + writer.linear(p + "_qkv", kWidth, 3 * kWidth, "y") + "\n";
    source += "    keys[" + rows + ", position] = qkv[0, 512:1024]\n";
    source += "    values[" + rows + ", position] = qkv[0, 1024:1536]\n";
    source += "    a = torch.softmax(torch.matmul(qkv[:, 0:512].reshape([8, 1, 64]), keys[" + rows +
              "].reshape([8, 64, " + L + "])) * 0.125 + padding, -1)\n";
    source += "    x = x + " +
              writer.linear(p + "_o", kWidth, kWidth,
                            "torch.matmul(a, values[" + rows + "].reshape([8, 64, " + L +
                                "]).transpose(1, 2)).reshape([1, " + w + "])") +
              "\n";
    source += "    y = " + writer.layerNorm(p + "_ln2", "x") + "\n";
    source += "    q = " + writer.linear(p + "_cq", kWidth, kWidth, "y") + ".reshape([8, 1, 64])\n";
    source += "    a = torch.softmax(torch.matmul(q, self.cross_k[" + std::to_string(l) +
              "].transpose(1, 2)) * 0.125, -1)\n";
    if (l == kLayers - 1) source += "    alignment = a.mean(0)\n";
    source +=
        "    x = x + " +
        writer.linear(p + "_co", kWidth, kWidth,
                      "torch.matmul(a, self.cross_v[" + std::to_string(l) + "]).reshape([1, " + w + "])") +
        "\n";
    source += "    y = " + writer.layerNorm(p + "_ln3", "x") + "\n";
    source += "    x = x + " +
              writer.linear(p + "_f2", kFeedForward, kWidth,
                            "torch.gelu(" + writer.linear(p + "_f1", kWidth, kFeedForward, "y") + ")") +
              "\n";
  }
  source += "    x = " + writer.layerNorm("final", "x") + "\n";
  source += "    logits = " + projection + " + " + logitBias + "\n";
  source += R"(    return {"logits": logits.reshape([1, 1, 51865]).half(),
            "key_cache_updates": keys[:, position].reshape([1, 3072, 1, 1]).half(),
            "value_cache_updates": values[:, position].reshape([1, 3072, 1, 1]).half(),
            "alignment_heads_weights": alignment.half()}
)";
  const std::int64_t E = kLayers * kWidth;
  writer.save(
      folder / "TextDecoder.mlmodelc", source,
      {.inputs = {feature("input_ids", MultiArrayDataType::int32, {1}),
                  feature("cache_length", MultiArrayDataType::int32, {1}),
                  feature("key_cache", MultiArrayDataType::float16, {1, E, 1, kCacheLength}),
                  feature("value_cache", MultiArrayDataType::float16, {1, E, 1, kCacheLength}),
                  feature("kv_cache_update_mask", MultiArrayDataType::int32, {1, kCacheLength}),
                  feature("encoder_output_embeds", MultiArrayDataType::float32, {1, kWidth, 1, kPositions}),
                  feature("decoder_key_padding_mask", MultiArrayDataType::float16, {1, kCacheLength})},
       .outputs = {feature("logits", MultiArrayDataType::float16, {1, 1, kVocabulary}),
                   feature("key_cache_updates", MultiArrayDataType::float16, {1, E, 1, 1}),
                   feature("value_cache_updates", MultiArrayDataType::float16, {1, E, 1, 1}),
                   feature("alignment_heads_weights", MultiArrayDataType::float16, {1, kPositions})}});
}

struct Pipeline {
  std::shared_ptr<susurra::FeatureExtractor> mel = std::make_shared<susurra::FeatureExtractor>();
  std::shared_ptr<susurra::AudioEncoder> encoder = std::make_shared<susurra::AudioEncoder>();
  std::shared_ptr<susurra::TextDecoder> decoder = std::make_shared<susurra::TextDecoder>();
  std::shared_ptr<susurra::test::FakeWhisperTokenizer> tokenizer =
      std::make_shared<susurra::test::FakeWhisperTokenizer>();
  std::vector<float> audio;
};

Pipeline* pipeline = nullptr;

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

susurra::DecodingOptions greedyOptions() {
  susurra::DecodingOptions options;
  options.temperatureFallbackCount = 0;
  options.sampleLength = kSampleLength;
  // Random weights give improbable text; these tests would end or repeat every window.
  options.firstTokenLogProbThreshold.reset();
  options.logProbThreshold.reset();
  options.compressionRatioThreshold.reset();
  options.noSpeechThreshold.reset();
  return options;
}

void transcribeMinute(benchmark::State& state) {
  susurra::TranscriptionTimings timings;
  for (auto _ : state) {
    susurra::TranscribeTask task(susurra::TranscriptionTimings(), nullptr, nullptr, pipeline->encoder,
                                 pipeline->mel, std::make_shared<susurra::SegmentSeeker>(), pipeline->decoder,
                                 pipeline->tokenizer);
    const auto result = task.run(pipeline->audio, greedyOptions());
    timings = result->timings();
    benchmark::DoNotOptimize(result);
  }
  const double seconds = 60.0;
  const double tokens = timings.totalDecodingLoops;
  state.counters["rtf"] = timings.fullPipeline / seconds;
  state.counters["rtf_mel_encoder"] = (timings.logmels + timings.encoding) / seconds;
  state.counters["rtf_decoding_loop"] =
      (timings.decodingPredictions + timings.decodingNonPrediction) / seconds;
  state.counters["windows"] = timings.totalEncodingRuns;
  state.counters["tokens"] = tokens;
  state.counters["ms_per_token"] =
      1000 * (timings.decodingPredictions + timings.decodingNonPrediction) / tokens;
  state.counters["ms_per_token_model"] = 1000 * timings.decodingPredictions / tokens;
  state.counters["ms_per_token_kv_copy"] = 1000 * timings.decodingKvCaching / tokens;
  state.counters["ms_per_token_filters"] = 1000 * timings.decodingFiltering / tokens;
  state.counters["ms_per_token_sampling"] = 1000 * timings.decodingSampling / tokens;
  state.counters["peak_MB"] = peakMegabytes();
}

// Reference: the encoder model alone on one window's features.
void encoderModelOnly(benchmark::State& state) {
  auto audio = susurra::AudioProcessor::padOrTrimAudio(pipeline->audio, 0, kWindowSamples);
  const auto features = *pipeline->mel->logMelSpectrogram(*audio);
  for (auto _ : state) benchmark::DoNotOptimize(pipeline->encoder->encodeFeatures(features));
}

// Reference: the decoder model alone, one call per token of a window, without the loop's
// cache copies, filters or sampling.
void decoderModelOnly(benchmark::State& state) {
  auto audio = susurra::AudioProcessor::padOrTrimAudio(pipeline->audio, 0, kWindowSamples);
  const auto encoded = *pipeline->encoder->encodeFeatures(*pipeline->mel->logMelSpectrogram(*audio));
  auto inputs =
      std::dynamic_pointer_cast<susurra::DecodingInputs>(pipeline->decoder->prepareDecoderInputs({50258}));
  std::int64_t calls = 0;
  double seconds = 0;
  for (auto _ : state) {
    for (int t = 0; t < kSampleLength; ++t) {
      inputs->cacheLength().setValue(0, t);
      const susurra::TextDecoderMLMultiArrayInputType step{inputs->inputIds(),
                                                           inputs->cacheLength(),
                                                           inputs->keyCache(),
                                                           inputs->valueCache(),
                                                           inputs->kvCacheUpdateMask(),
                                                           encoded,
                                                           inputs->decoderKeyPaddingMask()};
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(pipeline->decoder->predictLogits(step));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++calls;
    }
  }
  state.counters["ms_per_token_model"] = 1000 * seconds / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--int8") {
      quantized = true;
      argv[i] = argv[argc - 1];
      --argc;
      break;
    }
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("whisper-base-shape-" + std::to_string(getpid()));
  // The models are written by a child so that building them leaves no trace in our peak memory.
  const pid_t child = fork();
  if (child == 0) {
    torch::manual_seed(7);
    writeMel(folder);
    writeEncoder(folder);
    writeDecoder(folder);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "writing the models failed\n";
    return 1;
  }
  Pipeline loaded;
  loaded.mel->loadModel(folder / "MelSpectrogram.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.encoder->loadModel(folder / "AudioEncoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.decoder->loadModel(folder / "TextDecoder.mlmodelc", platform::ComputeUnits::cpuOnly);
  loaded.decoder->setTokenizer(loaded.tokenizer);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  loaded.audio.resize(kMinuteSamples);
  for (auto& sample : loaded.audio) sample = noise(random);
  pipeline = &loaded;

  benchmark::RegisterBenchmark("transcribeMinute", transcribeMinute)->Unit(benchmark::kSecond)->Iterations(2);
  benchmark::RegisterBenchmark("reference/encoderModelOnly", encoderModelOnly)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("reference/decoderModelOnly", decoderModelOnly)
      ->Unit(benchmark::kSecond)
      ->Iterations(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
