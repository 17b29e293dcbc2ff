// Kokoro's real-time factor and time to the first audio on a seven-stage set at the shape of
// the 82M model, with random weights: ALBERT (768 wide, one layer run 12 times), the text
// encoder and duration predictor, the prosody predictor, the harmonic source, the decoder
// (1024 channels) with its two-stage upsampling generator, and the inverse-transform tail.
// The recurrent layers are stood in for by position-wise gate layers of the same width and
// weight count (no step-by-step recurrence), so the figures slightly understate that part.
// A three-sentence English paragraph (about 15 s of speech) through
// KokoroAneManager::synthesizeDetailed (normalization, phonemes, the chain) on two roads,
// taking turns in each run: the whole text in one call, and sentence by sentence as a player
// that wants speech early calls it (Supertonic3TextChunker's sentences, the first one's audio
// playable while the rest is computed). Beside them, the chain's own stage time, so the front
// end's share shows.
//
//   flock /tmp/bigmem.lock bench_kokoro_rtf [--runs N] [--text TEXT]
//
// `--text` speaks TEXT instead of the paragraph. The last lines give the phoneme ids the chain
// took, of the whole text and of each sentence, for onnx_reference/run_kokoro_onnx.py to time
// the served model on the same ids.
//
// The chain runs on the model runtime's default of min(4, hardware threads). Not run by ctest.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/tts/kokoro/KokoroAneManager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3TextChunker.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/support/RandomArray.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

namespace fs = std::filesystem;
using platform::MultiArray;
using platform::MultiArrayDataType;
using F = platform::FeatureDescription;
using Clock = std::chrono::steady_clock;

// The by-sentence road runs only when the splitter returns at least two sentences, so this default
// has to keep more than one. The pieces are joined by the language with nothing between them,
// hence the space that closes each piece but the last.
constexpr const char* kParagraph =
    "The quiet harbor town woke slowly as the fishing boats returned with their morning catch. "
    "Children hurried along the stone streets toward school. Bakers opened their doors, and the "
    "smell of fresh bread filled the air.";

// The fixed seed repeats the same draws on every run. The stage weights and then the voice pack
// take from this one sequence, so adding, resizing or reordering an array changes the values of
// everything drawn after it.
std::mt19937 generator(7);
// Grows in weights() alone, so the voice pack is not counted, and an array the script applies
// several times counts once. It has its full value only after writeStages has returned.
long long parameterCount = 0;

// Draws one array with a standard deviation of 1 / sqrt(fanIn), so that a sum over fanIn inputs
// keeps about the variance of one input. For a 768-wide matrix that is about 0.036. For a
// convolution fanIn is mostly input channels times taps, as in 512 * 5 = 2560, and for an
// embedding table it is 1, because a row is picked rather than summed.
MultiArray weights(std::vector<std::int64_t> shape, double fanIn) {
  MultiArray array =
      quedra::bench::randomArray(std::move(shape), static_cast<float>(1.0 / std::sqrt(fanIn)), generator);
  // The count is taken from the finished array, as `shape` has been moved from by now.
  parameterCount += array.count();
  return array;
}

// Writes the seven stages as separate model folders that fit together by tensor shape. For T
// acoustic frames the lengths run: T frames after the alignment, 2T pitch values, 20T and 120T
// source frames, 120T spectrum frames and 600T samples. At the 24000 samples per second of the
// harmonic source, one frame is 25 ms. A change to a stride, repeat or pooling size in one stage
// has to be matched in the others, or the additions and concatenations in the vocoder fail.
void writeStages(const fs::path& folder) {
  using testing_support::writeTorchScriptModel;
  // Where a stage declares a float16 input, its script widens it with float() before computing, so
  // the arithmetic runs in float32. The outputs are all declared float32.
  const auto f16 = MultiArrayDataType::float16;
  const auto f32 = MultiArrayDataType::float32;
  const auto i32 = MultiArrayDataType::int32;

  // One set of layer weights is applied 12 times, which gives the work of 12 layers for the
  // parameters of one. Attention splits the 768 channels into 12 heads of 64, and the division by
  // 8.0 is sqrt(64), which keeps the softmax inputs at a steady scale. Token ids index a table of
  // 178 rows, so an id from the vocabulary must stay below 178.
  writeTorchScriptModel(
      folder / "KokoroAlbert.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["input_ids"].long()[0]
    h = torch.matmul(self.emb[ids], self.proj).unsqueeze(0)
    t = h.shape[1]
    for _ in range(12):
        q = torch.matmul(h, self.wq).view(1, t, 12, 64).transpose(1, 2)
        k = torch.matmul(h, self.wk).view(1, t, 12, 64).transpose(1, 2)
        v = torch.matmul(h, self.wv).view(1, t, 12, 64).transpose(1, 2)
        a = torch.softmax(torch.matmul(q, k.transpose(2, 3)) / 8.0, dim=-1)
        o = torch.matmul(torch.matmul(a, v).transpose(1, 2).reshape(1, t, 768), self.wo)
        h = torch.layer_norm(h + o, [768])
        h = torch.layer_norm(h + torch.matmul(torch.gelu(torch.matmul(h, self.w1)), self.w2), [768])
    return {"bert_dur": torch.matmul(h, self.out)}
)",
       .description = {.inputs = {F{"input_ids", i32, {1, -1}}, F{"attention_mask", i32, {1, -1}}},
                       .outputs = {F{"bert_dur", f32, {1, -1, 512}}}},
       .attributes = {{"emb", weights({178, 128}, 1)},
                      {"proj", weights({128, 768}, 128)},
                      {"wq", weights({768, 768}, 768)},
                      {"wk", weights({768, 768}, 768)},
                      {"wv", weights({768, 768}, 768)},
                      {"wo", weights({768, 768}, 768)},
                      {"w1", weights({768, 2048}, 768)},
                      {"w2", weights({2048, 768}, 2048)},
                      {"out", weights({768, 512}, 768)}}});

  writeTorchScriptModel(folder / "KokoroPostAlbert.mlmodelc",
                        {.source = R"(
def lstm(self, x: Tensor, w: Tensor, r: Tensor) -> Tensor:
    z = torch.conv1d(x, w)
    h0 = torch.tanh(z[:, 1536:])
    z = z + torch.conv1d(h0, r)
    c = torch.sigmoid(z[:, :512]) * torch.tanh(z[:, 512:1024])
    return torch.sigmoid(z[:, 1024:1536]) * torch.tanh(c)

def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    ids = inputs["input_ids"].long()[0]
    t = ids.shape[0]
    style = inputs["style_s"].float().view(1, 128, 1).expand(1, 128, t)
    x = self.temb[ids].transpose(0, 1).unsqueeze(0)
    for i in range(3):
        x = torch.relu(torch.conv1d(x, self.tconv[i], padding=2))
    t_en = self.lstm(x, self.tlstm, self.trec)
    p = torch.cat([inputs["bert_dur"].float().transpose(1, 2), style], 1)
    for i in range(3):
        p = torch.cat([self.lstm(p, self.plstm[i], self.prec[i]), style], 1)
    q = self.lstm(p, self.dlstm, self.drec)
    dur = torch.sigmoid(torch.conv1d(q, self.dproj)).sum(1) / 50.0 * 3.4 + 1.0
    return {"duration": dur / inputs["speed"].float()[0], "d": p.transpose(1, 2), "t_en": t_en}
)",
                         .description = {.inputs = {F{"bert_dur", f16, {1, -1, 512}},
                                                    F{"input_ids", i32, {1, -1}}, F{"style_s", f16, {1, 128}},
                                                    F{"speed", f16, {1}}, F{"attention_mask", i32, {1, -1}}},
                                         .outputs = {F{"duration", f32, {1, -1}}, F{"d", f32, {1, -1, 640}},
                                                     F{"t_en", f32, {1, 512, -1}}}},
                         .attributes = {{"temb", weights({178, 512}, 1)},
                                        {"tconv", weights({3, 512, 512, 5}, 2560)},
                                        {"tlstm", weights({2048, 512, 1}, 512)},
                                        {"trec", weights({2048, 512, 1}, 512)},
                                        {"plstm", weights({3, 2048, 640, 1}, 640)},
                                        {"prec", weights({3, 2048, 512, 1}, 512)},
                                        {"dlstm", weights({2048, 640, 1}, 640)},
                                        {"drec", weights({2048, 512, 1}, 512)},
                                        {"dproj", weights({50, 512, 1}, 512)}}});

  // Holds no weights: it repeats each token's column as many times as its duration says. Durations
  // of 2, 1 and 3 give the index 0, 0, 1, 2, 2, 2, so six frames. The sum of the durations
  // therefore fixes the length of everything downstream, and a token of duration 0 disappears. `d`
  // arrives with time before channels and is transposed first, while `t_en` already has its
  // channels first.
  writeTorchScriptModel(
      folder / "KokoroAlignment.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    dur = inputs["pred_dur"].long()[0]
    idx = torch.repeat_interleave(torch.arange(dur.shape[0]), dur)
    d = inputs["d"].float().transpose(1, 2)
    return {"en": d[:, :, idx], "asr": inputs["t_en"].float()[:, :, idx]}
)",
       .description = {
           .inputs = {F{"pred_dur", i32, {1, -1}}, F{"d", f16, {1, -1, 640}}, F{"t_en", f16, {1, 512, -1}}},
           .outputs = {F{"en", f32, {1, 640, -1}}, F{"asr", f32, {1, 512, -1}}}}});

  // The same gate layer is written out inline, then two branches of equal shape follow, the first
  // for pitch and the second for `N`. Each branch doubles the time axis, so both outputs hold two
  // values per input frame. The tanh keeps pitch between 50 and 150 Hz whatever the random weights
  // give, so the ninth harmonic in the next stage stays at or below 1350 Hz.
  writeTorchScriptModel(folder / "KokoroProsody.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    z = torch.conv1d(inputs["en"].float(), self.shared)
    z = z + torch.conv1d(torch.tanh(z[:, 1536:]), self.rec)
    s = torch.sigmoid(z[:, 1024:1536]) * torch.tanh(torch.sigmoid(z[:, :512]) * torch.tanh(z[:, 512:1024]))
    gain = torch.matmul(inputs["style_s"].float(), self.style).view(1, 512, 1)
    outs: List[Tensor] = []
    for b in range(2):
        x = torch.relu(torch.conv1d(s * (1.0 + gain), self.c1[b], padding=1)) + s
        x = torch.repeat_interleave(x, 2, dim=2)
        x = torch.relu(torch.conv1d(x, self.c2[b], padding=1))
        x = torch.relu(torch.conv1d(x, self.c3[b], padding=1)) + x
        outs.append(torch.conv1d(x, self.proj[b]).squeeze(1))
    return {"F0": 100.0 + 50.0 * torch.tanh(outs[0]), "N": outs[1]}
)",
                         .description = {.inputs = {F{"en", f16, {1, 640, -1}}, F{"style_s", f16, {1, 128}}},
                                         .outputs = {F{"F0", f32, {1, -1}}, F{"N", f32, {1, -1}}}},
                         .attributes = {{"shared", weights({2048, 640, 1}, 640)},
                                        {"rec", weights({2048, 512, 1}, 512)},
                                        {"style", weights({128, 512}, 128)},
                                        {"c1", weights({2, 512, 512, 3}, 1536)},
                                        {"c2", weights({2, 256, 512, 3}, 1536)},
                                        {"c3", weights({2, 256, 256, 3}, 768)},
                                        {"proj", weights({2, 1, 256, 1}, 256)}}});

  // Each pitch value is held for 300 samples, and the running sum of frequency / 24000 is the
  // phase in cycles, which keeps the sines continuous when the pitch changes. A window of 20
  // samples every 5 yields three frames fewer than samples / 5, so zeros are added at the end: 600
  // samples give 117 frames, padded to 120. Pooling by 6 then gives 20. The vocoder adds these
  // tensors to its own at the same two rates, so both lengths have to be exact.
  writeTorchScriptModel(
      folder / "KokoroNoise_v2.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    f0 = torch.repeat_interleave(inputs["F0_curve"].float(), 300, dim=1)
    harmonics = torch.arange(1, 10).float().view(9, 1)
    phase = torch.cumsum(f0 * harmonics / 24000.0, dim=1) * 6.2831855
    source = torch.tanh(torch.matmul(self.mix, torch.sin(phase))).view(1, 1, -1)
    spectrum = torch.conv1d(source, self.stft, stride=5)
    spectrum = torch.constant_pad_nd(spectrum, [0, source.shape[2] // 5 - spectrum.shape[2]], 0.0)
    return {"x_source_0": torch.avg_pool1d(spectrum, 6, 6), "x_source_1": spectrum}
)",
       .description = {.inputs = {F{"F0_curve", f32, {1, -1}}, F{"style_timbre", f32, {1, 128}}},
                       .outputs = {F{"x_source_0", f32, {1, 22, -1}}, F{"x_source_1", f32, {1, 22, -1}}}},
       .attributes = {{"mix", weights({1, 9}, 9)}, {"stft", weights({22, 1, 20}, 20)}}});

  // Pitch and `N` come at two values per frame, and the stride of 2 brings them back to the frame
  // rate for the concatenations: 512 + 1 + 1 = 514 channels, then 1024 + 64 + 1 + 1 = 1090. Time
  // grows by 2, 10 and 6, so T frames become 120T. In resblocks() the leading 6 of a weight array
  // is three dilations (1, 3, 5) times two convolutions, and the padding keeps the length: 7 taps
  // at dilation 5 need 15. The noise branches pass one array three times, which costs three blocks
  // of work for one block of parameters.
  writeTorchScriptModel(
      folder / "KokoroVocoder.mlmodelc",
      {.source = R"(
def block(self, x: Tensor, w1: Tensor, w2: Tensor, gain: Tensor) -> Tensor:
    y = torch.relu(torch.conv1d(x, w1, padding=1))
    return torch.relu(torch.conv1d(y * (1.0 + gain[:, : y.shape[1]]), w2, padding=1))

def resblocks(self, x: Tensor, w: List[Tensor]) -> Tensor:
    total = torch.zeros_like(x)
    for k in range(3):
        y = x
        for d in range(3):
            dilation = 2 * d + 1
            kernel = w[k].shape[3]
            pad = dilation * (kernel - 1) // 2
            z = torch.conv1d(torch.relu(y), w[k][2 * d], padding=pad, dilation=dilation)
            y = y + torch.conv1d(torch.relu(z), w[k][2 * d + 1], padding=(kernel - 1) // 2)
        total = total + y
    return total / 3.0

def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    asr = inputs["asr"].float()
    gain = torch.matmul(inputs["style_timbre"].float(), self.style).view(1, 1024, 1)
    f0 = torch.conv1d(inputs["F0_curve"].float().unsqueeze(1), self.f0conv, stride=2, padding=1)
    n = torch.conv1d(inputs["N_pred"].float().unsqueeze(1), self.nconv, stride=2, padding=1)
    res = torch.conv1d(asr, self.asrres)
    x = self.block(torch.cat([asr, f0, n], 1), self.enc1, self.enc2, gain)
    for i in range(3):
        x = self.block(torch.cat([x, res, f0, n], 1), self.dec1[i], self.dec2[i], gain)
    x = torch.repeat_interleave(self.block(torch.cat([x, res, f0, n], 1), self.last1, self.last2, gain), 2, dim=2)
    x = torch.conv_transpose1d(torch.relu(x), self.up1, stride=10, padding=5)
    x = x + self.resblocks(torch.conv1d(inputs["x_source_0"].float(), self.noise1), [self.n1, self.n1, self.n1])
    x = self.resblocks(x, [self.r1a, self.r1b, self.r1c])
    x = torch.conv_transpose1d(torch.relu(x), self.up2, stride=6, padding=3)
    x = x + self.resblocks(torch.conv1d(inputs["x_source_1"].float(), self.noise2), [self.n2, self.n2, self.n2])
    x = self.resblocks(x, [self.r2a, self.r2b, self.r2c])
    return {"x_pre": torch.conv1d(torch.relu(x), self.post, padding=3)}
)",
       .description = {.inputs = {F{"asr", f16, {1, 512, -1}}, F{"F0_curve", f16, {1, -1}},
                                  F{"N_pred", f16, {1, -1}}, F{"x_source_0", f16, {1, 22, -1}},
                                  F{"x_source_1", f16, {1, 22, -1}}, F{"style_timbre", f16, {1, 128}}},
                       .outputs = {F{"x_pre", f32, {1, 22, -1}}}},
       .attributes = {{"style", weights({128, 1024}, 128)},
                      {"f0conv", weights({1, 1, 3}, 3)},
                      {"nconv", weights({1, 1, 3}, 3)},
                      {"asrres", weights({64, 512, 1}, 512)},
                      {"enc1", weights({1024, 514, 3}, 1542)},
                      {"enc2", weights({1024, 1024, 3}, 3072)},
                      {"dec1", weights({3, 1024, 1090, 3}, 3270)},
                      {"dec2", weights({3, 1024, 1024, 3}, 3072)},
                      {"last1", weights({512, 1090, 3}, 3270)},
                      {"last2", weights({512, 512, 3}, 1536)},
                      {"up1", weights({512, 256, 20}, 5120)},
                      {"noise1", weights({256, 22, 1}, 22)},
                      {"n1", weights({6, 256, 256, 7}, 1792)},
                      {"r1a", weights({6, 256, 256, 3}, 768)},
                      {"r1b", weights({6, 256, 256, 7}, 1792)},
                      {"r1c", weights({6, 256, 256, 11}, 2816)},
                      {"up2", weights({256, 128, 12}, 1536)},
                      {"noise2", weights({128, 22, 1}, 22)},
                      {"n2", weights({6, 128, 128, 11}, 1408)},
                      {"r2a", weights({6, 128, 128, 3}, 384)},
                      {"r2b", weights({6, 128, 128, 7}, 896)},
                      {"r2c", weights({6, 128, 128, 11}, 1408)},
                      {"post", weights({22, 128, 7}, 896)}}});

  // The 22 channels are 11 log-magnitudes and 11 phase values, the bins of a 20-sample transform.
  // The clamp at 4.0 limits a magnitude to about 54.6, so that exp cannot overflow on random
  // input. Overlap-adding 20 samples every 5 leaves 15 extra samples at the end, and the slice
  // cuts them: 120 frames give 615 samples, of which 600 are kept. The final tanh holds the audio
  // within -1 to 1.
  writeTorchScriptModel(
      folder / "KokoroTail_v2.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["x_pre"]
    mag = torch.exp(torch.clamp(x[:, :11], max=4.0))
    phase = torch.sin(x[:, 11:])
    spectrum = torch.cat([mag * torch.cos(phase), mag * torch.sin(phase)], 1)
    audio = torch.conv_transpose1d(spectrum, self.basis, stride=5)
    return {"audio": torch.tanh(audio[:, 0, : x.shape[2] * 5] * 0.01)}
)",
       .description = {.inputs = {F{"x_pre", f32, {1, 22, -1}}}, .outputs = {F{"audio", f32, {1, -1}}}},
       .attributes = {{"basis", weights({22, 1, 20}, 22)}}});
}

// Adds the two files the set needs beside its stages. It draws from the shared generator, so
// calling it before writeStages would change every weight.
void writeVocabularyAndVoice(const fs::path& folder) {
  std::ofstream vocab(folder / "vocab.json");
  vocab << "{";
  // Ids start at 1: the seven symbols take 1 to 7 and the letters 8 to 33, well inside the 178
  // rows of the embedding tables.
  int id = 1;
  // The operands of << are evaluated from left to right since C++17, so the comma test sees `id`
  // before it is incremented, and no comma comes before the first entry. None of these symbols
  // needs escaping in JSON.
  for (const char* symbol : {" ", ",", ".", "!", "?", "'", "-"})
    vocab << (id > 1 ? "," : "") << "\"" << symbol << "\":" << id++;
  for (char c = 'a'; c <= 'z'; ++c) vocab << ",\"" << c << "\":" << id++;
  vocab << "}";
  // A row of 256 values is as wide as the stages' two style inputs of 128 together. The pack comes
  // to 130,560 floats, or 522,240 bytes.
  std::vector<float> pack(510 * 256);
  std::normal_distribution<float> normal(0.0f, 0.3f);
  for (float& value : pack) value = normal(generator);
  // Raw floats in the machine's byte order, with no header. The temporary stream closes at the end
  // of the statement, so the file is complete before anything reads it. The voice pack hook in
  // main looks for the voice's name plus ".bin", so this name must be that of the voice being
  // spoken.
  std::ofstream(folder / "af_heart.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(pack.data()),
             static_cast<std::streamsize>(pack.size() * sizeof(float)));
}

// Sorts its own copy, so the caller's values keep the order of the runs. For an even count it
// takes the upper of the two middle values: of 1, 2, 3 and 4 it returns 3. The list must not be
// empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printIds(const char* label, const std::vector<std::int32_t>& ids) {
  std::printf("%s:", label);
  for (const std::int32_t id : ids) std::printf(" %d", id);
  std::printf("\n");
}

// One road's figures over the runs: when its first audio was ready and its time over its audio.
struct Road {
  // For the whole-text road this is the time of the entire call, since nothing can be played
  // before it returns. By sentence it is the time of the first call alone.
  std::vector<double> firstAudioMs;
  // Below 1 is faster than real time: 3 s of work for 15 s of audio is 0.2.
  std::vector<double> factors;
  // The audio of one run, not a sum over the runs.
  double audioSeconds = 0;
};

}  // namespace

// Writes the synthetic set to a folder of its own, points the manager at it, synthesizes once
// untimed by the medians, then times both roads in each run, so that a drift in the machine's
// speed falls on both alike.
int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_kokoro_rtf [--runs N] [--text TEXT]\n", {"--runs", "--text"}}, std::cout,
          std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  int runs = 5;
  std::string text = kParagraph;
  // Stopping one short of the end means that an option always has an argument after it to read. If
  // an option is repeated, the last one counts.
  for (int k = 1; k + 1 < argc; ++k) {
    // atoi gives 0 for text that is not a number, and the floor of 1 turns that into a single run,
    // so the medians always have a value to work on.
    if (std::string(argv[k]) == "--runs") runs = std::max(1, std::atoi(argv[k + 1]));
    if (std::string(argv[k]) == "--text") text = argv[k + 1];
  }

  // The process id keeps benches running at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("bench-kokoro-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  writeStages(folder);
  writeVocabularyAndVoice(folder);
  std::printf("model parameters: %.1f M (synthetic)\n", static_cast<double>(parameterCount) / 1e6);
  std::printf("threads: %d\n", platform::defaultThreadCount());

  // Starts from the downloader's hooks and replaces the two that supply the models and the voice
  // pack, so that both come from the folder just written.
  rivulet::KokoroAneModelStore::Resources resources = rivulet::KokoroAneModelStore::downloaderResources();
  // The folder is captured by value, so the hook keeps its own copy however long the store holds
  // on to it.
  resources.ensureModels = [folder](rivulet::KokoroAneVariant, const std::optional<fs::path>&) {
    return folder;
  };
  resources.ensureVoicePack = [](const std::string& voice, const fs::path& repo, rivulet::KokoroAneVariant) {
    return repo / (voice + ".bin");
  };
  rivulet::KokoroAneManager::Options options;
  options.modelStore = std::make_shared<rivulet::KokoroAneModelStore>(
      std::nullopt, rivulet::KokoroAneComputeUnits::cpuOnly(), rivulet::KokoroAneVariant::english, resources);
  // Words are spelled by their letters: the phoneme count is that of the sentence.
  options.englishFallback = [](const std::string& word) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> letters;
    // The string is built from a count and a character, giving one single-letter string per
    // character: "town" becomes "t", "o", "w", "n", four symbols that each have an id in the
    // vocabulary written above.
    for (char c : word) letters.emplace_back(1, c);
    return letters;
  };
  // An empty optional names no lexicon, which leaves the words to the letter-by-letter fallback.
  options.englishLexiconFolder = [] { return std::optional<fs::path>(); };
  rivulet::KokoroAneManager manager(rivulet::KokoroAneVariant::english, options);

  // This call is timed on its own, so the one-time cost of loading stays out of the medians below.
  const auto loadStart = Clock::now();
  manager.synthesizeDetailed(text);  // loads the set and warms the runtime up
  std::printf("load and first synthesis: %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count());

  // Split once and outside the timed loop, so the by-sentence figures do not include the
  // splitting.
  const std::vector<std::string> sentences = rivulet::Supertonic3TextChunker::splitSentences(text);
  Road whole;
  Road bySentence;
  // The time spent in the stages alone. Its distance from the whole call's time is the share of
  // normalization and phonemes.
  std::vector<double> chainOnly;
  rivulet::KokoroAneStageTimings last;
  std::vector<std::int32_t> inputIds;
  // Sized in advance because each run writes its ids by sentence index, replacing those of the run
  // before.
  std::vector<std::vector<std::int32_t>> sentenceIds(sentences.size());
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const rivulet::KokoroAneSynthesisResult result = manager.synthesizeDetailed(text);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    whole.audioSeconds = result.durationSeconds();
    whole.firstAudioMs.push_back(elapsed * 1000);
    whole.factors.push_back(elapsed / whole.audioSeconds);
    chainOnly.push_back(result.timings.totalMs());
    last = result.timings;
    inputIds = result.inputIds;
    // Placed after the whole-text figures are stored, so a text of one sentence still gets those.
    // The empty `bySentence.factors` then tells the printing code that this road never ran.
    if (sentences.size() < 2) continue;
    const auto sentencesStart = Clock::now();
    // The loop below adds up the sentences of this run. Without the reset, the second run would
    // count twice the audio and report about half the real factor.
    bySentence.audioSeconds = 0;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      const rivulet::KokoroAneSynthesisResult part = manager.synthesizeDetailed(sentences[k]);
      // Only the first sentence stops this clock. The same start time goes on to serve the factor
      // of the whole road.
      if (k == 0) {
        bySentence.firstAudioMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sentencesStart).count());
      }
      bySentence.audioSeconds += part.durationSeconds();
      sentenceIds[k] = part.inputIds;
    }
    // Time over all the sentences divided by the audio of all of them, so a short sentence does
    // not weigh as much as a long one.
    bySentence.factors.push_back(std::chrono::duration<double>(Clock::now() - sentencesStart).count() /
                                 bySentence.audioSeconds);
  }
  std::printf("sentence: %zu characters, %.2f s of audio\n", text.size(), whole.audioSeconds);
  std::printf("time to first audio (median of %d): %.0f ms\n", runs, median(whole.firstAudioMs));
  std::printf("  of which the seven stages: %.0f ms\n", median(chainOnly));
  // These are the figures of the final run, not medians, so they need not add up to the line
  // above.
  std::printf(
      "    last run by stage: albert %.0f, postAlbert %.0f, alignment %.0f, prosody %.0f, noise %.0f, "
      "vocoder %.0f, tail %.0f ms\n",
      last.albert, last.postAlbert, last.alignment, last.prosody, last.noise, last.vocoder, last.tail);
  std::printf("real-time factor (median): %.3f\n", median(whole.factors));
  // The check is needed as well as useful: median() would read past the end of an empty list.
  if (!bySentence.factors.empty()) {
    std::printf(
        "by sentence (%zu calls, %.2f s of audio): time to first audio (median) %.0f ms, "
        "real-time factor (median) %.3f\n",
        sentences.size(), bySentence.audioSeconds, median(bySentence.firstAudioMs),
        median(bySentence.factors));
  }
  printIds("input ids", inputIds);
  // `sentenceIds` has one entry per sentence even when the road was skipped, so without this test
  // a text of one sentence would print a line with no ids.
  if (!bySentence.factors.empty())
    for (const std::vector<std::int32_t>& ids : sentenceIds) printIds("sentence ids", ids);
  fs::remove_all(folder);
  return 0;
}
