// LuxTTS speaking a 200-character English sentence in the voice of a five-second prompt, on
// four threads, as a real-time factor: the whole text path (normalizer, grapheme-to-phoneme
// step, phoneme table, synthesis). The models are synthetic stand-ins with random weights at
// the engine's real shapes (256 token slots, 1024 frames of 100 features, vocoders of 282
// and 555 frames at 512 samples a frame); the lexicon holds the sentence's words. A call
// holds at most 555 new frames (5.9 s), so the manager speaks the sentence in pieces. The
// text-to-phoneme step alone and the four flow-matching decoder steps of one call are
// measured apart on the same set. A host that wants speech early speaks a paragraph a
// sentence at a time: BM_FirstSentenceOfParagraph times the first sentence's call
// ("first_audio_s") beside the whole paragraph in one call.
//   build/bench/tts/bench_luxtts_rtf
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/RandomArray.hpp"
#include "bench/support/RealTimeFactor.hpp"
#include "bench/support/SharedFixture.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/Model.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsModelShapes.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using quedra::bench::randomArray;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr int kThreads = 4;
constexpr const char* kSentence =
    "The quick brown fox jumps over the lazy dog, while seven curious children watch from the old "
    "stone bridge; later that evening, they all walk home together and quietly talk about what they "
    "saw up there.";
// The sentence's words as a paragraph of three sentences.
constexpr const char* kParagraph[] = {
    "The quick brown fox jumps over the lazy dog.", "Seven curious children watch from the old stone bridge.",
    "Later that evening, they all walk home together and quietly talk about what they saw up there."};
// What the five seconds of prompt speech say.
constexpr const char* kPromptText = "Hello, this is a short recording of my voice for the model to copy.";

// The words of both texts with American English readings.
constexpr const char* kLexicon =
    "the\t\u00F0\u0259\t\t\t\u00F0\u026A\nquick\tkw\u02C8\u026Ak\nbrown\tb\u0279\u02C8a\u028An\n"
    "fox\tf\u02C8\u0251\u02D0ks\njumps\td\u0292\u02C8\u028Cmps\nover\t\u02C8o\u028Av\u025A\n"
    "lazy\tl\u02C8e\u026Azi\ndog\td\u02C8\u0254\u02D0\u0261\nwhile\tw\u02C8a\u026Al\n"
    "seven\ts\u02C8\u025Bv\u0259n\ncurious\tkj\u02C8\u028A\u0279i\u0259s\n"
    "children\tt\u0283\u02C8\u026Ald\u0279\u0259n\nwatch\tw\u02C8\u0251\u02D0t\u0283\n"
    "from\tf\u0279\u028Cm\nold\t\u02C8o\u028Ald\nstone\tst\u02C8o\u028An\n"
    "bridge\tb\u0279\u02C8\u026Ad\u0292\nlater\tl\u02C8e\u026A\u027E\u025A\n"
    "that\t\u00F0\u00E6t\t\t\u00F0\u0259t\t\u00F0\u00E6\u027E\nevening\t\u02C8i\u02D0vn\u026A\u014B\n"
    "they\t\u00F0e\u026A\nall\t\u02C8\u0254\u02D0l\nwalk\tw\u02C8\u0254\u02D0k\nhome\th\u02C8o\u028Am\n"
    "together\tt\u0259\u0261\u02C8\u025B\u00F0\u025A\nand\t\u00E6nd\nquietly\tkw\u02C8a\u026A\u0259tli\n"
    "talk\tt\u02C8\u0254\u02D0k\nabout\t\u0259b\u02C8a\u028At\nwhat\tw\u02CC\u028Ct\n"
    "saw\ts\u02C8\u0254\u02D0\nup\t\u02C8\u028Cp\nthere\t\u00F0\u02C8\u025B\u0279\n"
    "hello\th\u0259l\u02C8o\u028A\nthis\t\u00F0\u026As\nis\t\u026Az\na\t\u0250\n"
    "short\t\u0283\u02C8\u0254\u02D0\u0279t\nrecording\t\u0279\u026Ak\u02C8\u0254\u02D0\u0279d\u026A\u014B\n"
    "of\t\u028Cv\nmy\tma\u026A\nvoice\tv\u02C8\u0254\u026As\nfor\tf\u0254\u02D0\u0279\n"
    "model\tm\u02C8\u0251\u02D0d\u0259l\nto\tt\u0259\ncopy\tk\u02C8\u0251\u02D0pi\n";
constexpr const char* kAux = R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {}})";

std::filesystem::path writeModelSet() {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "quedra-bench-luxtts";
  const std::filesystem::path folder = base / "luxtts";
  std::filesystem::remove_all(base);
  std::mt19937 random(3);
  const auto w = [&](std::int64_t rows, std::int64_t columns) {
    return randomArray({rows, columns}, 1.0F / std::sqrt(static_cast<float>(rows)), random);
  };
  using testing_support::writeTorchScriptModel;
  writeTorchScriptModel(
      folder / "gpu" / "TextEncoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = self.embed[inputs["tokens"].clamp(0, 255).long()]
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    for layer in range(4):
        attention = torch.softmax(torch.matmul(x, x.transpose(1, 2)) / 22.6, dim=-1)
        x = x + torch.matmul(attention, x)
        x = x + torch.relu(x @ self.w1) @ self.w2
    return {"token_embeds": (x @ self.out) * keep}
)",
       .description = rivulet::luxtts_testing::textEncoderDescription(),
       .attributes = {
           {"embed", w(256, 512)}, {"w1", w(512, 1024)}, {"w2", w(1024, 512)}, {"out", w(512, 100)}}});
  writeTorchScriptModel(
      folder / "gpu" / "FmDecoder.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    features = torch.cat([inputs["x"], inputs["text_condition"], inputs["speech_condition"]], dim=2)
    keep = (1.0 - inputs["padding_mask"]).unsqueeze(2)
    h = features @ self.win + inputs["t"]
    for layer in range(6):
        attention = torch.softmax(torch.matmul(h, h.transpose(1, 2)) / 22.6, dim=-1)
        h = h + torch.matmul(attention, h)
        h = h + torch.relu(h @ self.w1) @ self.w2
    return {"v": (h @ self.out) * keep * inputs["guidance_scale"] / 3.0}
)",
       .description = rivulet::luxtts_testing::decoderDescription(),
       .attributes = {
           {"win", w(300, 512)}, {"w1", w(512, 1024)}, {"w2", w(1024, 512)}, {"out", w(512, 100)}}});
  const MultiArray in = randomArray({512, 100, 7}, 0.03F, random),
                   c1 = randomArray({128, 512, 7}, 0.02F, random),
                   c2 = randomArray({32, 128, 7}, 0.04F, random),
                   out = randomArray({1, 32, 7}, 0.07F, random);
  for (int bucket : {282, 555})
    writeTorchScriptModel(folder / "vocoder" / ("Vocoder" + std::to_string(bucket) + ".mlmodelc"),
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.relu(torch.conv1d(inputs["mel"], self.win, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c1, padding=3))
    x = x.repeat_interleave(8, dim=2)
    x = torch.relu(torch.conv1d(x, self.c2, padding=3))
    x = x.repeat_interleave(8, dim=2)
    return {"audio": torch.tanh(torch.conv1d(x, self.out, padding=3)).reshape(1, -1)}
)",
                           .description = rivulet::luxtts_testing::vocoderDescription(bucket),
                           .attributes = {{"win", in}, {"c1", c1}, {"c2", c2}, {"out", out}}});
  // The phoneme table: every symbol the lexicon writes, punctuation and the space.
  std::set<std::u32string> symbols{U",", U".", U";", U"!", U"?", U":", U" "};
  for (char32_t scalar : platform::unicode::decodeUtf8(kLexicon))
    if (scalar != U'\t' && scalar != U'\n') symbols.insert(std::u32string(1, scalar));
  std::ofstream tokens(folder / "tokens.txt");
  tokens << "_\t0\n";
  int id = 1;
  for (const auto& symbol : symbols) tokens << platform::unicode::encodeUtf8(symbol) << "\t" << id++ << "\n";
  std::ofstream(folder / "config.json") << "{}";

  // The lexicon files in the resource folder, the lexicon as a raw DEFLATE stream.
  const std::string text = kLexicon;
  std::string compressed(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  std::filesystem::create_directories(base / "resources");
  std::ofstream(base / "resources" / rivulet::LuxTtsLexicon::lexiconFileName, std::ios::binary) << compressed;
  std::ofstream(base / "resources" / rivulet::LuxTtsLexicon::auxFileName) << kAux;

  std::vector<float> prompt(120000);
  for (std::size_t i = 0; i < prompt.size(); ++i)
    prompt[i] = 0.2F * std::sin(0.06F * static_cast<float>(i)) * std::sin(0.0007F * static_cast<float>(i));
  const std::vector<std::uint8_t> wav = rivulet::AudioWAV::data(prompt, 24000.0, false);
  std::ofstream(base / "prompt.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return base;
}

struct Fixture {
  std::filesystem::path base = writeModelSet();
  rivulet::LuxTtsManager manager{base, "gpu", platform::ComputeUnits::cpuOnly};
  Fixture() {
    platform::BundleInfo info;
    info.resourceDirectory = base / "resources";
    platform::BundleInfo::overrideMain(info);
    manager.initialize();
    manager.englishG2p();
  }
};

void BM_SynthesizeSentence(benchmark::State& state) {
  auto& f = quedra::bench::sharedFixture<Fixture>();
  quedra::bench::measureSpeech(state, [&] {
    const auto result = f.manager.synthesize(kSentence, f.base / "prompt.wav", kPromptText);
    benchmark::DoNotOptimize(result.samples.data());
    return result.duration();
  });
}
BENCHMARK(BM_SynthesizeSentence)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first sentence of the paragraph in a call of its own, the first audio a host gets when
// it speaks sentence by sentence, then the paragraph in one call (the iteration's time).
void BM_FirstSentenceOfParagraph(benchmark::State& state) {
  auto& f = quedra::bench::sharedFixture<Fixture>();
  const auto secondsOf = [](auto&& speak) {
    const auto start = std::chrono::steady_clock::now();
    speak();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::string paragraph;
  for (const char* sentence : kParagraph) paragraph += (paragraph.empty() ? "" : " ") + std::string(sentence);
  double firstAudio = 0, audioSeconds = 0;
  for (auto _ : state) {
    firstAudio += secondsOf([&] {
      benchmark::DoNotOptimize(f.manager.synthesize(kParagraph[0], f.base / "prompt.wav", kPromptText));
    });
    state.SetIterationTime(secondsOf([&] {
      audioSeconds = f.manager.synthesize(paragraph, f.base / "prompt.wav", kPromptText).duration();
    }));
  }
  state.counters["first_audio_s"] = benchmark::Counter(firstAudio, benchmark::Counter::kAvgIterations);
  state.counters["audio_s"] = audioSeconds;
  state.counters["rtf"] = quedra::bench::realTimeFactor(audioSeconds);
}
BENCHMARK(BM_FirstSentenceOfParagraph)->Unit(benchmark::kMillisecond)->UseManualTime();

// The sentence and the prompt's transcript to phonemes alone.
void BM_PhonemizeSentence(benchmark::State& state) {
  const auto g2p = quedra::bench::sharedFixture<Fixture>().manager.englishG2p();
  std::size_t length = 0;
  for (auto _ : state) {
    const std::string phonemes = g2p->phonemize(kSentence) + g2p->phonemize(kPromptText);
    length = phonemes.size();
    benchmark::DoNotOptimize(phonemes.data());
  }
  state.counters["phoneme_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_PhonemizeSentence)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The four decoder steps of one call alone, on the same shapes; per call there are four.
void BM_FlowStepsOfOneCall(benchmark::State& state) {
  static const auto decoder = [] {
    platform::ModelConfiguration configuration;
    configuration.threadCount = kThreads;
    return platform::Model::load(
        quedra::bench::sharedFixture<Fixture>().base / "luxtts" / "gpu" / "FmDecoder.mlmodelc",
        configuration);
  }();
  std::mt19937 random(1);
  const MultiArray x = randomArray({1, 1024, 100}, 1.0F, random),
                   text = randomArray({1, 1024, 100}, 1.0F, random),
                   speech = randomArray({1, 1024, 100}, 0.5F, random);
  MultiArray t({1}, f32), guidance({1}, f32), mask({1, 1024}, f32);
  guidance.fill(3.0);
  mask.fill(0.0);
  for (auto _ : state)
    for (int step = 0; step < 4; ++step) {
      t.fill(step / 4.0);
      benchmark::DoNotOptimize(
          decoder->prediction(platform::DictionaryFeatureProvider({{"t", t},
                                                                   {"x", x},
                                                                   {"text_condition", text},
                                                                   {"speech_condition", speech},
                                                                   {"guidance_scale", guidance},
                                                                   {"padding_mask", mask}})));
    }
}
BENCHMARK(BM_FlowStepsOfOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QUEDRA_BENCHMARK_MAIN()
