// The Paraformer-large and SenseVoice-Small recognizers at their published shapes (random
// weights, converted by write_funasr_models.py) transcribing the LibriVox recordings of
// Debian's pocketsphinx test data in float32. Prints each recognizer's real-time factor over
// all the files (the median of the runs after a warm-up that is not counted) and its median
// call on the first file, the window compare_funasr.sh times under ONNX Runtime.
//
//   bench_funasr_rtf [--runs N] [--sets FOLDER] [--small]
//
// `--sets` keeps the written model folders there and reuses those already present; `--small`
// writes the converter's small stand-ins instead, for a smoke run. Not a measurement without
// the published shapes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSampleRate = 16000.0;
const std::filesystem::path kRecordings = "/usr/share/pocketsphinx/test/data/librivox";
// The recording the ONNX export is traced on: the longest, first.
constexpr const char* kFirst = "sense_and_sensibility_01_austen_64kb-0870.wav";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::vector<float>> recordings() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kRecordings))
    if (entry.path().extension() == ".wav" && entry.path().filename() != kFirst)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.insert(files.begin(), kRecordings / kFirst);
  std::vector<std::vector<float>> audio;
  for (const auto& file : files) audio.push_back(rivulet::AudioConverter().resampleAudioFile(file));
  return audio;
}

double secondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(const char* name, int runs, const std::vector<std::vector<float>>& audio,
             const std::function<std::string(const std::vector<float>&)>& transcribe) {
  double audioSeconds = 0;
  for (const auto& samples : audio) audioSeconds += static_cast<double>(samples.size()) / kSampleRate;
  std::printf("%s: \"%s\" (warm-up)\n", name, transcribe(audio.front()).c_str());
  std::vector<double> totals;
  std::vector<double> firsts;
  for (int run = 0; run < runs; ++run) {
    double total = 0;
    for (std::size_t index = 0; index < audio.size(); ++index) {
      const double seconds = secondsOf([&] { transcribe(audio[index]); });
      if (index == 0) firsts.push_back(seconds);
      total += seconds;
    }
    totals.push_back(total);
  }
  std::printf(
      "%-22s RTF %.4f (%.3f s for %.1f s of audio in %zu files); first file %.4f s (%.1f s of audio)\n", name,
      median(totals) / audioSeconds, median(totals), audioSeconds, audio.size(), median(firsts),
      static_cast<double>(audio.front().size()) / kSampleRate);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status =
          quedra::bench::screenArguments(argc, argv,
                                         {"usage: bench_funasr_rtf [--runs N] [--sets FOLDER] [--small]\n",
                                          {"--runs", "--sets"},
                                          {"--small"}},
                                         std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  int runs = 5;
  bool small = false;
  std::filesystem::path sets;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--small") small = true;
    if (i + 1 >= argc) continue;
    if (option == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    if (option == "--sets") sets = argv[++i];
  }
  if (sets.empty()) sets = std::filesystem::temp_directory_path() / "funasr-rtf-sets";
  const auto paraformerFolder = sets / "paraformer-large-zh";
  const auto senseVoiceFolder = sets / "sensevoice-small";
  if (!std::filesystem::exists(paraformerFolder / "vocab.json") ||
      !std::filesystem::exists(senseVoiceFolder / "vocab.json")) {
    const std::string command = "/usr/bin/python3 " + quoted(BENCH_MODEL_WRITER) + " " +
                                quoted(sets.string()) + (small ? " --small" : "");
    std::printf("$ %s\n", command.c_str());
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) return 1;
  }

  const auto audio = recordings();
  std::printf("float32 models, default threads per model call, median of %d runs after a warm-up\n", runs);
  {
    const rivulet::ParaformerManager paraformer(
        rivulet::ParaformerModels::load(paraformerFolder, rivulet::ParaformerPrecision::fp16));
    measure("Paraformer-large", runs, audio,
            [&](const auto& samples) { return paraformer.transcribe(samples); });
  }
  {
    const rivulet::SenseVoiceManager senseVoice(
        rivulet::SenseVoiceModels::load(senseVoiceFolder, rivulet::SenseVoiceEncoderPrecision::fp32), 0, 15);
    measure("SenseVoice-Small", runs, audio,
            [&](const auto& samples) { return senseVoice.transcribe(samples); });
  }
  return 0;
}
