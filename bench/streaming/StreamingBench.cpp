// The streaming recognizers at their real shapes on random weights, 4 threads:
//   - the English cache-aware recognizer (0.6B, 1120 ms chunks): the time per chunk, and the
//     latency from a chunk's last sample to its text (the chunk's processing after that
//     sample arrives, up to the partial transcript or the end of the call);
//   - the end-of-utterance recognizer (120M, 160 ms windows moving by 80 ms): time per window.
// Beside each, the encoder's own prediction on the same inputs, measured in the same run.
//
//   bench_streaming <models folder> [eou|english|english-float32]
//       (writes the sets there when missing: the English one through the model converter with
//       its encoder in int8, as users convert it by default, or in float32; writing it needs
//       about 8 GB: run under flock /tmp/bigmem.lock. Run each English precision in its own
//       process: the peak memory printed is the process's.)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "bench/support/PeakMemory.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/ml/Model.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<float> speechLike(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.07f) * std::sin(static_cast<float>(i) * 0.0004f) +
                 noise(random);
  return samples;
}

bool ensureSet(const std::filesystem::path& folder, const std::string& kind, const std::string& marker) {
  if (std::filesystem::exists(folder / marker)) return true;
  const std::string command =
      "/usr/bin/python3 '" + std::string(BENCH_MODEL_WRITER) + "' '" + folder.string() + "' " + kind;
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "writing the %s set failed: %s\n", kind.c_str(), command.c_str());
    return false;
  }
  return true;
}

platform::ModelConfiguration fourThreads() {
  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  return configuration;
}

// The encoder alone on a chunk's worth of inputs of the given shapes.
double encoderSeconds(const std::filesystem::path& model, const platform::FeatureDictionary& inputs,
                      int runs) {
  const auto encoder = platform::Model::load(model, fourThreads());
  encoder->prediction(platform::DictionaryFeatureProvider(inputs));
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    encoder->prediction(platform::DictionaryFeatureProvider(inputs));
    times.push_back(seconds(start, Clock::now()));
  }
  return median(times);
}

platform::MultiArray zeros(std::vector<std::int64_t> shape, platform::MultiArrayDataType type) {
  platform::MultiArray array(std::move(shape), type);
  array.fill(0);
  return array;
}

int english(const std::filesystem::path& folder, const std::string& precision) {
  using platform::MultiArrayDataType;
  rivulet::StreamingNemotronAsrManager recognizer(fourThreads(), rivulet::NemotronChunkSize::ms1120);
  recognizer.loadModels(folder);
  const std::size_t chunk = static_cast<std::size_t>(recognizer.config().chunkSamples());
  Clock::time_point lastSample;
  std::vector<double> latencies;
  bool texted = false;
  recognizer.setPartialTranscriptCallback([&](const std::string&) {
    latencies.push_back(seconds(lastSample, Clock::now()));
    texted = true;
  });
  const int chunks = 12;
  const std::vector<float> audio = speechLike(chunk * (chunks + 1), 3);
  std::vector<double> perChunk;
  std::size_t tokens = 0;
  for (int i = 0; i <= chunks; ++i) {
    // The chunk arrives in 80 ms buffers, as from a microphone; its last one completes it.
    for (std::size_t at = 0; at < chunk; at += 1280) {
      const std::size_t count = std::min<std::size_t>(1280, chunk - at);
      recognizer.appendAudio(
          platform::PcmBuffer::monoFloat(std::span(audio).subspan(i * chunk + at, count), 16000));
    }
    texted = false;
    lastSample = Clock::now();
    recognizer.processBufferedAudio();
    const double elapsed = seconds(lastSample, Clock::now());
    if (!texted) latencies.push_back(elapsed);
    if (i > 0) perChunk.push_back(elapsed);  // the first chunk warms the models up
  }
  tokens = recognizer.getTokenTimings().size();
  latencies.erase(latencies.begin());
  const auto config = recognizer.config();
  // Read before the encoder is loaded a second time on its own below.
  const double streamingPeak = quedra::bench::peakResidentMegabytes();
  const double encoder = encoderSeconds(
      folder / "encoder" / "encoder_int8.mlmodelc",
      {{"mel", zeros({1, config.melFeatures, config.totalMelFrames}, MultiArrayDataType::float32)},
       {"mel_length", zeros({1}, MultiArrayDataType::int32)},
       {"cache_channel", zeros(config.cacheChannelShape, MultiArrayDataType::float32)},
       {"cache_time", zeros(config.cacheTimeShape, MultiArrayDataType::float32)},
       {"cache_len", zeros({1}, MultiArrayDataType::int32)}},
      chunks);
  std::printf(
      "english 0.6B, %s encoder, %zu-sample chunks (%.2f s), 4 threads: "
      "per chunk median %.3f s (max %.3f s), last sample to text median %.3f s; encoder alone %.3f s; "
      "%zu tokens over %d chunks; peak RSS while streaming %.0f MB\n",
      precision.c_str(), chunk, static_cast<double>(chunk) / 16000.0, median(perChunk),
      *std::max_element(perChunk.begin(), perChunk.end()), median(latencies), encoder, tokens, chunks + 1,
      streamingPeak);
  return 0;
}

int endOfUtterance(const std::filesystem::path& folder) {
  using platform::MultiArrayDataType;
  const rivulet::StreamingChunkSize size = rivulet::StreamingChunkSize::ms160;
  rivulet::StreamingEouAsrManager recognizer(fourThreads(), size);
  recognizer.loadModels(folder);
  const int windows = 60;
  const auto shift = static_cast<std::size_t>(size.shiftSamples());
  const std::vector<float> audio = speechLike(size.chunkSamples() + shift * windows, 5);
  recognizer.appendAudio(
      platform::PcmBuffer::monoFloat(std::span(audio).first(size.chunkSamples() - shift), 16000));
  std::vector<double> perWindow;
  for (int i = 0; i <= windows; ++i) {
    recognizer.appendAudio(platform::PcmBuffer::monoFloat(
        std::span(audio).subspan(size.chunkSamples() - shift + i * shift, shift), 16000));
    const auto start = Clock::now();
    recognizer.processBufferedAudio();
    if (i > 0) perWindow.push_back(seconds(start, Clock::now()));
  }
  const double encoder =
      encoderSeconds(folder / "streaming_encoder.mlmodelc",
                     {{"audio_signal", zeros({1, 128, size.melFrames()}, MultiArrayDataType::float32)},
                      {"audio_length", zeros({1}, MultiArrayDataType::int32)},
                      {"pre_cache", zeros({1, 128, size.preCacheSize()}, MultiArrayDataType::float32)},
                      {"cache_last_channel", zeros({17, 1, 70, 512}, MultiArrayDataType::float32)},
                      {"cache_last_time", zeros({17, 1, 512, 8}, MultiArrayDataType::float32)},
                      {"cache_last_channel_len", zeros({1}, MultiArrayDataType::int32)}},
                     windows);
  std::printf(
      "end of utterance 120M, %lld-sample windows every %zu samples (%.2f s), 4 threads: per window median "
      "%.4f s "
      "(max %.4f s); encoder alone %.4f s; %zu tokens over %d windows\n",
      static_cast<long long>(size.chunkSamples()), shift, static_cast<double>(shift) / 16000.0,
      median(perWindow), *std::max_element(perWindow.begin(), perWindow.end()), encoder,
      recognizer.getTokenTimestampsMs().size(), windows + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_streaming [models folder] [eou|english|english-float32]\n", {}},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  const std::filesystem::path root =
      argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "quedra-streaming-bench";
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "eou") {
    if (!ensureSet(root / "eou", "eou", "vocab.json")) return 1;
    if (endOfUtterance(root / "eou") != 0) return 1;
  }
  if (only != "eou") {
    const std::string precision = only == "english-float32" ? "float32" : "int8";
    const std::filesystem::path folder = root / ("english-" + precision);
    if (!ensureSet(folder, "english " + precision, "tokenizer.json")) return 1;
    if (english(folder, precision) != 0) return 1;
  }
  return 0;
}
