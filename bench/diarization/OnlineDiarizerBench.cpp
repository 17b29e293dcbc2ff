// The online diarizer at its real model shapes on random weights, 4 threads: 10 minutes of a
// synthetic two-voice recording in 10 s chunks. Prints the real-time factor, the time per
// chunk and, measured in the same run, each model's prediction alone and the embedding
// model's prediction on the three rows of the fixed-shape contract (which the extractor
// spares a model that takes any number of rows).
//
//   bench_online_diarizer [models folder] [seconds of audio]
//       (writes the two models into the folder when missing; default 600 s of audio)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "Rivulet/diarization/online/DiarizerManager.hpp"
#include "bench/diarization/DiarizerBenchArguments.hpp"
#include "bench/diarization/DiarizerBenchSupport.hpp"
#include "bench/diarization/OnlineModelFolders.hpp"
#include "bench/support/PeakMemory.hpp"
#include "platform/ml/Model.hpp"

namespace {

using quedra::bench::Clock;
using quedra::bench::median;
using quedra::bench::seconds;
using quedra::bench::TimedModel;

}  // namespace

int main(int argc, char** argv) {
  const auto [exitStatus, folder, audioSeconds] = quedra::bench::readDiarizerBenchArguments(
      argc, argv, "usage: bench_online_diarizer [models folder] [seconds of audio]\n",
      "quedra-diarizer-bench");
  if (exitStatus) return *exitStatus;
  quedra::bench::writeOnlineDiarizerModels(folder);

  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  const auto loaded = rivulet::DiarizerModels::load(folder / "pyannote_segmentation.mlmodelc",
                                                    folder / "wespeaker_v2.mlmodelc", configuration);
  auto segmentation = std::make_shared<TimedModel>(loaded.segmentationModel);
  auto embedding = std::make_shared<TimedModel>(loaded.embeddingModel);
  rivulet::DiarizerManager diarizer;
  diarizer.initialize({segmentation, embedding, loaded.compilationDuration});

  // Two voices, 120 and 210 Hz, with quarter-second silences between their turns.
  const std::vector<float> audio = quedra::bench::conversation(
      audioSeconds, {.seed = 3, .pitches = {120.0, 210.0}, .pauseSeconds = 0.25, .noisyPauses = false});
  // One chunk first, so the timed run starts with warm models.
  diarizer.performCompleteDiarization(std::span(audio).first(std::min<std::size_t>(audio.size(), 160000)));
  segmentation->reset();
  embedding->reset();

  std::vector<double> perChunk;
  auto last = Clock::now();
  const auto start = last;
  const auto result = diarizer.performCompleteDiarization(audio, 16000, 0, [&](double) {
    const auto now = Clock::now();
    perChunk.push_back(seconds(last, now));
    last = now;
  });
  const double total = seconds(start, Clock::now());
  perChunk.pop_back();  // the final call reports completion, not a chunk

  std::vector<double> threeRows;
  platform::MultiArray waveform({3, 160000}, platform::MultiArrayDataType::float32);
  std::copy_n(audio.begin(), std::min<std::size_t>(audio.size(), 160000), waveform.data<float>());
  std::fill_n(waveform.data<float>() + 160000, 320000, 0.0f);
  platform::MultiArray mask({3, 589}, platform::MultiArrayDataType::float32);
  mask.fill(0);
  std::fill_n(mask.data<float>(), 589, 1.0f);
  for (int run = 0; run < 5; ++run) {
    const auto at = Clock::now();
    loaded.embeddingModel->prediction(
        platform::DictionaryFeatureProvider({{"waveform", waveform}, {"mask", mask}}));
    threeRows.push_back(seconds(at, Clock::now()));
  }

  std::printf(
      "online diarizer, %.0f s of audio in %zu chunks of 10 s, 4 threads: %.2f s, real-time factor %.4f; "
      "per chunk median %.3f s (max %.3f s); segmentation alone median %.3f s per chunk, embedding alone "
      "median %.3f s per run (three rows: %.3f s), %.2f runs per chunk; %zu segments, %zu speakers; peak RSS "
      "%.0f MB\n",
      audioSeconds, perChunk.size(), total, total / audioSeconds, median(perChunk),
      *std::max_element(perChunk.begin(), perChunk.end()), median(segmentation->times()),
      embedding->count() == 0 ? 0.0 : median(embedding->times()), median(threeRows),
      static_cast<double>(embedding->count()) / static_cast<double>(perChunk.size()), result.segments.size(),
      diarizer.speakerManager().speakerCount(), quedra::bench::peakResidentMegabytes());
  return 0;
}
