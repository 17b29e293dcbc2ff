// The Silero detector's real-time factor on the converted real model, one thread: a minute of
// read speech with pauses (Debian's pocketsphinx-testdata, repeated; quiet noise when the
// package is absent) through VadManager::processAudioSamples. Beside it, in the same run, the
// bare model called on the same chunks with the state carried by hand: what the manager adds
// on top of the network. Each figure is the median of several runs after one warm-up run.
//
//   bench_vad_rtf [--model FOLDER] [--runs N]
//
// Not run by ctest.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/vad/VadManager.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProcessorUse.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/vad/ConvertedVadModel.hpp"

namespace {

using quedra::bench::processorSeconds;
using Clock = std::chrono::steady_clock;
// One minute of samples at 16 kHz, 960,000 in all.
constexpr std::size_t kMinute = 60 * 16000;

// Joins the recordings end to end, starting over at the first when they run out, until a minute is
// reached. Without recordings the noise loop fills the whole minute, so the result has kMinute
// samples either way.
std::vector<float> minuteOfSpeech() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = "/usr/share/pocketsphinx/test/data";
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".wav") files.push_back(entry.path());
  // Directory iteration has no set order; sorting by path gives each run the same audio.
  std::sort(files.begin(), files.end());
  std::vector<float> samples;
  const rivulet::AudioConverter converter;
  // The empty check also guards the modulo, which would otherwise divide by zero.
  for (std::size_t k = 0; !files.empty() && samples.size() < kMinute; ++k) {
    const std::vector<float> speech = converter.resampleAudioFile(files[k % files.size()]);
    samples.insert(samples.end(), speech.begin(), speech.end());
    // One second of silence after each recording makes the pauses.
    samples.insert(samples.end(), 16000, 0.0f);
  }
  // Adds nothing once recordings have filled the minute. The fixed seed makes the noise
  // repeatable.
  std::uint32_t seed = 1;
  while (samples.size() < kMinute) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the seed become a value in [0, 1), then one within 0.003 of zero. The
    // first seed, 1015568748, gives 3967065 after the shift, about 0.236, and so a sample near
    // -0.0016.
    samples.push_back((static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.006f);
  }
  // Cuts off what the last recording added past the minute.
  samples.resize(kMinute);
  return samples;
}

struct Timing {
  double wall = 0;
  double processor = 0;
};

// Needs at least one run, or the final index would fall outside an empty vector. With an even
// count it takes the upper middle: of 4 runs, the third fastest.
template <class Work>
Timing median(int runs, Work&& work) {
  work();  // warm-up
  std::vector<Timing> timings;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    const double cpu = processorSeconds();
    work();
    timings.push_back(
        {std::chrono::duration<double>(Clock::now() - start).count(), processorSeconds() - cpu});
  }
  // Ordered by wall time alone, so the processor time returned belongs to the median wall run and
  // is not a median itself.
  std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
  return timings[timings.size() / 2];
}

// The network alone: context and state carried by hand, one prediction per chunk.
void bareModel(platform::Model& model, const std::vector<float>& samples) {
  // 64 samples of context followed by 4096 new ones.
  platform::MultiArray audio({1, 4160}, platform::MultiArrayDataType::float32);
  platform::MultiArray hidden({1, 128}, platform::MultiArrayDataType::float32);
  platform::MultiArray cell({1, 128}, platform::MultiArrayDataType::float32);
  audio.fill(0.0);
  hidden.fill(0.0);
  cell.fill(0.0);
  float* data = audio.data<float>();
  // Whole chunks only: a minute gives 234, and its last 1536 samples are left out.
  for (std::size_t start = 0; start + 4096 <= samples.size(); start += 4096) {
    // The previous chunk's last 64 samples must move to the front before the next copy overwrites
    // them. On the first pass they are zeros.
    std::copy(data + 4096, data + 4160, data);
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(start),
              samples.begin() + static_cast<std::ptrdiff_t>(start + 4096), data + 64);
    const platform::DictionaryFeatureProvider output = model.prediction(platform::DictionaryFeatureProvider(
        platform::FeatureDictionary{{"audio_input", audio}, {"hidden_state", hidden}, {"cell_state", cell}}));
    // The next prediction starts from this state, so chunks have to run in order.
    hidden = output.featureValue("new_hidden_state")->copy();
    cell = output.featureValue("new_cell_state")->copy();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_vad_rtf [--model FOLDER] [--runs N]\n", {"--model", "--runs"}},
          std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  std::optional<std::filesystem::path> folder;
  int runs = 5;
  // An option given last without its value falls through to the usage message and status 2.
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (argument == "--model" && k + 1 < argc) {
      folder = argv[++k];
    } else if (argument == "--runs" && k + 1 < argc) {
      // atoi yields 0 for text that is no number; the floor of 1 keeps median() within its
      // precondition.
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      std::cerr << "usage: bench_vad_rtf [--model FOLDER] [--runs N]\n";
      return 2;
    }
  }
  try {
    const auto model = vad_programs::loadConvertedVadModel(folder, 1);
    rivulet::VadManager manager(rivulet::VadConfig::defaults(), model);
    const std::vector<float> samples = minuteOfSpeech();
    const double seconds = static_cast<double>(samples.size()) / 16000;
    std::size_t speechChunks = 0;
    const Timing managed = median(runs, [&] {
      // The work runs once more than `runs`, so without this reset the count would add up over all
      // of them.
      speechChunks = 0;
      for (const rivulet::VadResult& result : manager.processAudioSamples(samples))
        speechChunks += result.isVoiceActive ? 1 : 0;
    });
    // Uses the same loaded model as the manager, so both figures share one network and thread
    // setting.
    const Timing bare = median(runs, [&] { bareModel(*model, samples); });
    std::printf("Silero VAD, %.0f s of audio, 1 thread, median of %d runs (%zu of %zu chunks speech)\n",
                seconds, runs, speechChunks, samples.size() / 4096);
    std::printf("  VadManager.processAudioSamples  RTF %.5f  (wall %.3f s, processor %.3f s)\n",
                managed.wall / seconds, managed.wall, managed.processor);
    std::printf("  bare model, same chunks         RTF %.5f  (wall %.3f s, processor %.3f s)\n",
                bare.wall / seconds, bare.wall, bare.processor);
    // For a minute of audio the limit is 0.3 s of wall time. A missed target is only printed; the
    // exit status stays 0.
    std::printf("  target RTF under 0.005: %s\n", managed.wall / seconds < 0.005 ? "met" : "not met");
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "bench_vad_rtf: " << failure.what() << "\n";
    return 1;
  }
}
