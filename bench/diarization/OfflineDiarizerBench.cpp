// The offline diarizer at its real model shapes on random weights, 4 threads: 10 minutes of a
// synthetic three-voice recording. Prints the real-time factor and, from the same run, each
// stage's seconds and share (segmentation and embedding overlap on two threads), each model's
// total prediction time and count, and the peak memory.
//
//   bench_offline_diarizer [models folder] [seconds of audio]
//       (writes the models into the folder when missing; default 600 s of audio)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"
#include "Rivulet/diarization/offline/diarizer/OfflineDiarizerManager.hpp"
#include "bench/diarization/OfflineModelFolders.hpp"
#include "bench/support/PeakMemory.hpp"
#include "platform/ml/Model.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Passes predictions through to a model, timing each.
class TimedModel : public platform::Model {
 public:
  explicit TimedModel(std::shared_ptr<platform::Model> model) : model_(std::move(model)) {}
  const platform::ModelDescription& modelDescription() const override { return model_->modelDescription(); }
  const platform::ModelConfiguration& configuration() const override { return model_->configuration(); }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    const auto start = Clock::now();
    auto output = model_->prediction(input);
    const std::lock_guard lock(mutex_);
    total += seconds(start, Clock::now());
    ++count;
    return output;
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override {
    return model_->prediction(input, state);
  }
  std::unique_ptr<platform::ModelState> makeState() override { return model_->makeState(); }
  void reset() {
    total = 0;
    count = 0;
  }

  double total = 0;
  int count = 0;

 private:
  std::shared_ptr<platform::Model> model_;
  std::mutex mutex_;
};

// Three voices taking turns of 2 to 6 s with short pauses: harmonics of 110, 180 and 260 Hz
// with a syllable-rate envelope and a little noise.
std::vector<float> conversation(double totalSeconds) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> turn(2.0, 6.0);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  const auto count = static_cast<std::size_t>(totalSeconds * 16000);
  std::vector<float> samples(count);
  std::size_t at = 0;
  int voice = 0;
  while (at < count) {
    const auto length = std::min(count - at, static_cast<std::size_t>(turn(random) * 16000));
    const double pitch = voice == 0 ? 110.0 : voice == 1 ? 180.0 : 260.0;
    for (std::size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / 16000;
      const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
      double value = 0;
      for (int h = 1; h <= 5; ++h) value += std::sin(2 * M_PI * pitch * h * t) / h;
      samples[at + i] = static_cast<float>(0.2 * envelope * value) + noise(random);
    }
    at += length;
    const auto pause = std::min(count - at, static_cast<std::size_t>(0.3 * 16000));
    for (std::size_t i = 0; i < pause; ++i) samples[at + i] = noise(random);
    at += pause;
    voice = (voice + 1) % 3;
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "quedra-offline-diarizer-bench";
  const double audioSeconds = argc > 2 ? std::atof(argv[2]) : 600.0;
  quedra::bench::writeOfflineDiarizerModels(folder);

  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  const auto load = [&](const char* name) {
    return std::make_shared<TimedModel>(platform::Model::load(folder / name, configuration));
  };
  const auto loadStart = Clock::now();
  auto segmentation = load("Segmentation.mlmodelc");
  auto fbank = load("FBank.mlmodelc");
  auto embedding = load("Embedding.mlmodelc");
  auto plda = load("PldaRho.mlmodelc");
  const double loadSeconds = seconds(loadStart, Clock::now());
  rivulet::OfflineDiarizerModels models{
      segmentation, fbank, embedding, plda, rivulet::OfflineDiarizerModels::loadPLDAPsi(folder), loadSeconds};

  rivulet::OfflineDiarizerManager diarizer;
  diarizer.initialize(models);
  const std::vector<float> audio = conversation(audioSeconds);
  // A short run first, so the timed run starts with warm models.
  diarizer.process(
      std::vector<float>(audio.begin(), audio.begin() + std::min<std::size_t>(audio.size(), 320000)));
  for (auto* model : {segmentation.get(), fbank.get(), embedding.get(), plda.get()}) model->reset();

  const auto start = Clock::now();
  const auto result = diarizer.process(audio);
  const double total = seconds(start, Clock::now());
  const auto& t = *result.timings;
  std::set<std::string> speakers;
  for (const auto& segment : result.segments) speakers.insert(segment.speakerId());
  const auto share = [&](double part) { return 100.0 * part / total; };
  std::printf(
      "offline diarizer, %.0f s of audio, 4 threads: %.2f s, real-time factor %.4f\n"
      "  stages (of the wall time; segmentation and embedding overlap): segmentation %.2f s (%.1f %%), "
      "embedding %.2f s (%.1f %%), clustering %.3f s (%.1f %%), other %.3f s (%.1f %%)\n"
      "  models: segmentation %.2f s in %d predictions, filter bank %.2f s in %d, embedding %.2f s in %d, "
      "PLDA %.3f s in %d\n"
      "  %zu segments, %zu speakers; peak RSS %.0f MB\n",
      audioSeconds, total, total / audioSeconds, t.segmentationSeconds(), share(t.segmentationSeconds()),
      t.embeddingExtractionSeconds(), share(t.embeddingExtractionSeconds()), t.speakerClusteringSeconds(),
      share(t.speakerClusteringSeconds()), t.postProcessingSeconds(), share(t.postProcessingSeconds()),
      segmentation->total, segmentation->count, fbank->total, fbank->count, embedding->total,
      embedding->count, plda->total, plda->count, result.segments.size(), speakers.size(),
      quedra::bench::peakResidentMegabytes());
  return 0;
}
