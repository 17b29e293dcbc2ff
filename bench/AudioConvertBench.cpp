// Audio file to 16 kHz mono float: a 60 s 48 kHz stereo 16-bit WAV through
// AudioConverter (whole file in memory) and AudioSourceFactory (streamed to a mapped
// file). The "x_realtime" counter is seconds of audio per second of conversion.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioSourceFactory.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "platform/audio/AudioFileWriter.hpp"

namespace {

constexpr double kSeconds = 60;

// The test file in a scratch folder that lives for the whole run and is removed with it.
struct ScratchFile {
  std::filesystem::path folder;
  std::filesystem::path path;
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Writes the test file once.
const std::filesystem::path& minuteOfStereo() {
  static const ScratchFile file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-audio-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    const std::filesystem::path path = folder / "stereo-48k.wav";
    platform::AudioFileWriter writer(path,
                                     {platform::AudioFileType::wav, 48000, 2, platform::SampleFormat::int16});
    platform::PcmBuffer second({platform::SampleFormat::float32, 48000, 2, true}, 48000);
    auto samples = second.mutableFloatSamples();
    for (std::size_t i = 0; i < 48000; ++i) {
      samples[2 * i] = 0.4f * std::sin(0.057f * i);
      samples[2 * i + 1] = 0.3f * std::sin(0.031f * i);
    }
    second.setFrameLength(48000);
    for (int s = 0; s < kSeconds; ++s) writer.write(second);
    writer.close();
    return ScratchFile{folder, path};
  }();
  return file.path;
}

void reportRealTime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ResampleAudioFile(benchmark::State& state) {
  const auto& path = minuteOfStereo();
  const rivulet::AudioConverter converter;
  for (auto _ : state) benchmark::DoNotOptimize(converter.resampleAudioFile(path));
  reportRealTime(state);
}

void BM_DiskBackedSource(benchmark::State& state) {
  const auto& path = minuteOfStereo();
  const rivulet::AudioSourceFactory factory;
  for (auto _ : state) {
    const auto result = factory.makeDiskBackedSource(path, 16000);
    benchmark::DoNotOptimize(result.source.sampleCount());
    result.source.cleanup();
  }
  reportRealTime(state);
}

BENCHMARK(BM_ResampleAudioFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiskBackedSource)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
