// The offline diarizer at its real model shapes on random weights, 4 threads: 10 minutes of a
// synthetic three-voice recording, or of read speech looped. Prints, from one run, each road's
// real-time factor, each stage's seconds and share of the wall time (segmentation and
// embedding overlap), each model's total prediction time and count, the peak memory once the
// road is done (the first road's is its own), and how far the roads' embeddings lie apart;
// then the embedding model's time per mask at each batch size (rounds above 0), and the peak
// memory at the end.
//
// The roads: "one at a time" runs the model set as written, whose embedding model takes one
// mask per prediction; "batched" runs the same network declared with a flexible leading
// dimension, so that the diarizer sends each window's features once with a weights row per
// speaker (the network runs once per window). A folder the converter wrote (Embedding takes a
// weights row per speaker, no EmbeddingBatches) has the batched road only.
//
//   bench_offline_diarizer [models folder] [seconds of audio] [both|batched|one-at-a-time|none]
//                          [rounds of the batch sizes] [folder of .wav speech]
//       (writes the stand-in models into the folder when it holds none; default 600 s of the
//       synthetic recording, both roads, 3 rounds)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"
#include "bench/diarization/DiarizerBenchArguments.hpp"
#include "bench/diarization/DiarizerBenchSupport.hpp"
#include "bench/diarization/OfflineModelFolders.hpp"
#include "bench/support/PeakMemory.hpp"
#include "platform/ml/Model.hpp"

namespace {

using quedra::bench::Clock;
using quedra::bench::seconds;
using quedra::bench::TimedModel;

struct Road {
  explicit Road(const char* name) : name(name) {}
  const char* name;
  double seconds = 0;
  rivulet::DiarizationResult result;
  std::shared_ptr<TimedModel> segmentation, fbank, embedding, plda;
};

// One diarization of `audio` with fresh timers, after a short warm run.
void runRoad(Road& road, const std::filesystem::path& folder, const char* embeddingModel, double loadSeconds,
             const std::vector<float>& audio) {
  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  const auto load = [&](const char* name) {
    return std::make_shared<TimedModel>(platform::Model::load(folder / name, configuration));
  };
  road.segmentation = load("Segmentation.mlmodelc");
  road.fbank = load("FBank.mlmodelc");
  // As the diarizer loads it: its convolutions in bfloat16 where the processor has it.
  configuration.bfloat16Convolutions = true;
  road.embedding = load(embeddingModel);
  configuration.bfloat16Convolutions = false;
  road.plda = load("PldaRho.mlmodelc");
  rivulet::OfflineDiarizerModels models{road.segmentation,
                                        road.fbank,
                                        road.embedding,
                                        road.plda,
                                        rivulet::OfflineDiarizerModels::loadPLDAPsi(folder),
                                        loadSeconds};
  rivulet::OfflineDiarizerConfig config;
  config.exposeChunkEmbeddings = true;
  rivulet::OfflineDiarizerManager diarizer(config);
  diarizer.initialize(models);
  diarizer.process(
      std::vector<float>(audio.begin(), audio.begin() + std::min<std::size_t>(audio.size(), 320000)));
  for (auto* model : {road.segmentation.get(), road.fbank.get(), road.embedding.get(), road.plda.get()})
    model->reset();
  const auto start = Clock::now();
  road.result = diarizer.process(audio);
  road.seconds = seconds(start, Clock::now());
}

void printRoad(const Road& road, double audioSeconds) {
  const auto& t = *road.result.timings;
  const double total = road.seconds;
  std::set<std::string> speakers;
  for (const auto& segment : road.result.segments) speakers.insert(segment.speakerId());
  const auto share = [&](double part) { return 100.0 * part / total; };
  std::printf(
      "%s: %.2f s, real-time factor %.4f\n"
      "  stages (of the wall time; segmentation and embedding overlap): segmentation %.2f s (%.1f %%), "
      "embedding %.2f s (%.1f %%), clustering %.3f s (%.1f %%), other %.3f s (%.1f %%)\n"
      "  models: segmentation %.2f s in %d predictions, filter bank %.2f s in %d, embedding %.2f s in %d, "
      "PLDA %.3f s in %d\n"
      "  %zu segments, %zu speakers; peak RSS so far %.0f MB\n",
      road.name, total, total / audioSeconds, t.segmentationSeconds(), share(t.segmentationSeconds()),
      t.embeddingExtractionSeconds(), share(t.embeddingExtractionSeconds()), t.speakerClusteringSeconds(),
      share(t.speakerClusteringSeconds()), t.postProcessingSeconds(), share(t.postProcessingSeconds()),
      road.segmentation->total(), road.segmentation->count(), road.fbank->total(), road.fbank->count(),
      road.embedding->total(), road.embedding->count(), road.plda->total(), road.plda->count(),
      road.result.segments.size(), speakers.size(), quedra::bench::peakResidentMegabytes());
}

// How far the two roads' results lie apart: the largest embedding difference, and whether the
// segments agree.
void compareRoads(const Road& a, const Road& b) {
  const auto& x = *a.result.chunkEmbeddings;
  const auto& y = *b.result.chunkEmbeddings;
  double largest = 0, scale = 0;
  bool sameList = x.size() == y.size();
  for (std::size_t i = 0; sameList && i < x.size(); ++i) {
    sameList = x[i].chunkIndex == y[i].chunkIndex && x[i].speakerIndex == y[i].speakerIndex &&
               x[i].embedding256.size() == y[i].embedding256.size();
    for (std::size_t j = 0; sameList && j < x[i].embedding256.size(); ++j) {
      largest = std::max(largest, static_cast<double>(std::abs(x[i].embedding256[j] - y[i].embedding256[j])));
      scale = std::max(scale, static_cast<double>(std::abs(x[i].embedding256[j])));
    }
  }
  bool sameSegments = a.result.segments.size() == b.result.segments.size();
  for (std::size_t i = 0; sameSegments && i < a.result.segments.size(); ++i)
    sameSegments = a.result.segments[i].speakerId() == b.result.segments[i].speakerId() &&
                   a.result.segments[i].startTimeSeconds() == b.result.segments[i].startTimeSeconds() &&
                   a.result.segments[i].endTimeSeconds() == b.result.segments[i].endTimeSeconds();
  std::printf(
      "roads compared: %zu embeddings %s, largest difference %.3g (of values up to %.3g); segments %s\n",
      x.size(), sameList ? "in the same order" : "DIFFER in number or order", largest, scale,
      sameSegments ? "identical" : "DIFFER");
}

// The embedding model alone on one window's filter banks: milliseconds per mask at each batch
// size. The sizes take turns, round after round, and each keeps its fastest round, so that a
// change in the machine's load falls on all of them alike. The first calls go in rising sizes,
// so the peak memory after each is about what a call of that size needs.
void sweepBatchSizes(const std::filesystem::path& folder, const std::vector<float>& audio, int rounds) {
  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  const auto fbank = platform::Model::load(folder / "FBank.mlmodelc", configuration);
  configuration.bfloat16Convolutions = true;
  const auto embedding = platform::Model::load(folder / "EmbeddingBatches.mlmodelc", configuration);
  platform::MultiArray window({1, 1, 160000}, platform::MultiArrayDataType::float32);
  std::copy(audio.begin(), audio.begin() + std::min<std::size_t>(audio.size(), 160000), window.data<float>());
  const auto features = *fbank->prediction(platform::DictionaryFeatureProvider({{"audio", window}}))
                             .featureValue("fbank_features");
  const std::vector<std::int64_t> sizes = {1, 2, 4, 8, 16, 32};
  std::vector<platform::DictionaryFeatureProvider> inputs;
  std::vector<double> peaks;
  for (const std::int64_t batch : sizes) {
    auto shape = features.shape();
    shape[0] = batch;
    platform::MultiArray stacked(shape, platform::MultiArrayDataType::float32);
    for (std::int64_t i = 0; i < batch; ++i)
      std::copy(features.data<float>(), features.data<float>() + features.count(),
                stacked.data<float>() + i * features.count());
    platform::MultiArray weights({batch, 589}, platform::MultiArrayDataType::float32);
    weights.fill(1);
    inputs.emplace_back(platform::FeatureDictionary{{"fbank_features", stacked}, {"weights", weights}});
    embedding->prediction(inputs.back());
    peaks.push_back(quedra::bench::peakResidentMegabytes());
  }
  std::vector<double> fastest(sizes.size(), 1e300);
  for (int round = 0; round < rounds; ++round)
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const auto start = Clock::now();
      embedding->prediction(inputs[k]);
      fastest[k] = std::min(fastest[k], 1000 * seconds(start, Clock::now()) / static_cast<double>(sizes[k]));
    }
  std::printf("embedding model per mask, 4 threads, fastest of %d rounds:", rounds);
  for (std::size_t k = 0; k < sizes.size(); ++k)
    std::printf(" batch %lld %.1f ms (peak RSS after its first call %.0f MB)%s",
                static_cast<long long>(sizes[k]), fastest[k], peaks[k], k + 1 < sizes.size() ? "," : "\n");
}

}  // namespace

int main(int argc, char** argv) {
  const auto [exitStatus, folder, audioSeconds] = quedra::bench::readDiarizerBenchArguments(
      argc, argv,
      "usage: bench_offline_diarizer [models folder] [seconds of audio] "
      "[both|batched|one-at-a-time|none] [rounds] [folder of .wav speech]\n",
      "quedra-offline-diarizer-bench");
  if (exitStatus) return *exitStatus;
  std::string roads = argc > 3 ? argv[3] : "both";
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as soon as it is measured
  const auto loadStart = Clock::now();
  // A converted set: its one embedding model already takes a weights row per speaker.
  const bool converted = std::filesystem::exists(folder / "Embedding.mlmodelc") &&
                         !std::filesystem::exists(folder / "EmbeddingBatches.mlmodelc");
  if (!converted) quedra::bench::writeOfflineDiarizerModels(folder);
  if (converted && roads != "none") roads = "batched";
  const double loadSeconds = seconds(loadStart, Clock::now());
  const std::vector<float> audio =
      argc > 5 ? quedra::bench::loopedSpeech(argv[5], audioSeconds)
               : quedra::bench::conversation(
                     audioSeconds,
                     {.seed = 5, .pitches = {110.0, 180.0, 260.0}, .pauseSeconds = 0.3, .noisyPauses = true});

  std::printf("offline diarizer, %.0f s of %s, 4 threads\n", audioSeconds,
              argc > 5 ? "read speech looped" : "a synthetic conversation");
  Road batched("batched"), single("one at a time");
  if (roads == "batched" || roads == "both") {
    runRoad(batched, folder, converted ? "Embedding.mlmodelc" : "EmbeddingBatches.mlmodelc", loadSeconds,
            audio);
    printRoad(batched, audioSeconds);
  }
  if (roads == "one-at-a-time" || roads == "both") {
    runRoad(single, folder, "Embedding.mlmodelc", loadSeconds, audio);
    printRoad(single, audioSeconds);
  }
  if (roads == "both") compareRoads(batched, single);
  // A converted embedding takes one window's features a call: no batch sizes to sweep.
  if (rounds > 0 && !converted) sweepBatchSizes(folder, audio, rounds);
  std::printf("peak RSS %.0f MB\n", quedra::bench::peakResidentMegabytes());
  return 0;
}
