// Where a steady Whisper decoder step's time goes, operator by operator: the decoder of a
// converted set (bench_whisper_rtf --models FOLDER writes one) called a window's tokens at a
// time with its window state, as the decoding loop calls it, the first call of each window
// (which computes the cross-attention keys and values) left out. For each kind of operator the
// graph calls: its wall time on the calling thread and the processor time of all the process's
// threads while it ran; the gaps between operators (the interpreter, list and shape steps) are
// a row of their own.
//
//   bench_whisper_decoder_ops <TextDecoder.mlmodelc> [windows] [threads]
//
// The call's operators run on `threads` threads (4 by default) whatever the load. Run with
// OMP_WAIT_POLICY=passive to count only the work: otherwise the operator threads spin between
// parallel sections and their spinning counts as processor time. Not run by ctest.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Susurra/decoder/TextDecoder.hpp"
#include "bench/support/OperatorTimes.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/whisper/DecoderStepInput.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace {

using quedra::bench::clockSeconds;
using quedra::bench::OperatorTimes;
using quedra::bench::OperatorTotals;

constexpr int kTokens = 112;  // a window's tokens, as bench_whisper_rtf decodes them
constexpr int kFrames = 1500;

// The steady calls of `windows` windows, wall and processor seconds summed.
OperatorTotals steadyCalls(susurra::TextDecoder& decoder, const platform::MultiArray& encoded, int windows) {
  OperatorTotals total;
  for (int window = 0; window < windows; ++window) {
    auto inputs = std::dynamic_pointer_cast<susurra::DecodingInputs>(decoder.prepareDecoderInputs({50258}));
    susurra::DecoderWindowState state;
    for (int t = 0; t < kTokens; ++t) {
      inputs->cacheLength().setValue(0, t);
      const susurra::TextDecoderMLMultiArrayInputType step =
          quedra::bench::decoderStepInput(*inputs, encoded, &state);
      OperatorTimes::shared().counting = t > 0;
      const double wallStart = clockSeconds(CLOCK_MONOTONIC);
      const double processorStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
      decoder.predictLogits(step);
      if (t == 0) continue;
      ++total.calls;
      total.processor += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
      total.wall += clockSeconds(CLOCK_MONOTONIC) - wallStart;
    }
  }
  OperatorTimes::shared().counting = false;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_whisper_decoder_ops <TextDecoder.mlmodelc> [windows] [threads]\n", {}},
          std::cout, std::cerr))
    return *status;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_whisper_decoder_ops <TextDecoder.mlmodelc> [windows] [threads]\n");
    return 2;
  }
  quedra::bench::printProcessorLine();
  const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int threads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  const platform::ModelCallThreadLimit limit(threads);
  auto tokenizer = std::make_shared<susurra::test::FakeWhisperTokenizer>();
  susurra::TextDecoder decoder;
  decoder.loadModel(argv[1], platform::ComputeUnits::cpuOnly);
  decoder.setTokenizer(tokenizer);
  // The step's cost does not depend on the encoder output's values; its width is the model's
  // (tiny, base, small).
  const std::int64_t width = decoder.embedSize().value_or(512);
  platform::MultiArray encoded({1, width, 1, kFrames}, platform::MultiArrayDataType::float16);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (std::int64_t i = 0; i < width * kFrames; ++i) encoded.setValue(i, noise(random));
  steadyCalls(decoder, encoded, 1);

  // The same calls without the operator timer first, whose own cost falls between operators.
  const OperatorTotals plain = steadyCalls(decoder, encoded, windows);
  OperatorTimes& times = OperatorTimes::shared();
  times.start(std::this_thread::get_id(), {.shapes = true});
  const OperatorTotals timed = steadyCalls(decoder, encoded, windows);
  times.stop();
  const double calls = static_cast<double>(timed.calls);

  auto rows = times.rowsWithGaps(timed);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.wall > b.second.wall; });
  std::printf("decoder step ops: %d threads, mean of %.0f steady calls\n", threads, calls);
  std::printf("  step: wall %.3f ms, processor %.3f ms; without the operator timer: wall %.3f ms\n",
              1e3 * timed.wall / calls, 1e3 * timed.processor / calls, 1e3 * plain.wall / plain.calls);
  std::printf("  %-60s %7s %10s %10s %8s\n", "operator", "calls", "wall us", "cpu us", "busy");
  for (const auto& [name, totals] : rows) {
    std::printf("  %-60s %7.1f %10.1f %10.1f %8.2f\n", name.c_str(),
                static_cast<double>(totals.calls) / calls, 1e6 * totals.wall / calls,
                1e6 * totals.processor / calls, totals.wall > 0 ? totals.processor / totals.wall : 0.0);
  }
  return 0;
}
