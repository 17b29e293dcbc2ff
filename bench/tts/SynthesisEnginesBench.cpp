// StyleTTS2 and Brindle (micro) speaking one 200-character English sentence with 4 threads
// per model call, on stage models of the engines' real tensor shapes and layer widths with
// random weights: a shared-layer 12-pass BERT at 768, convolution stacks at 512 in place of the
// recurrent layers, HiFiGAN-shaped upsamplers with one residual convolution per stage, and
// Brindle's 6-layer encoder at 192 with a 4-step flow. Duration outputs are biased to about
// 11 s of speech. Prints, for each engine measured in the same run, the audio length, the
// median synthesis time of the runs after an uncounted warm-up, the real-time factor and the
// share spent inside the models. The front end's models are the tiny test pair (every word of
// the sentence is in the lexicon). Not run by ctest.
//
//   bench_tts_engines [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/brindle/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleManager.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Constants.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Manager.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2TextCleaner.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"
#include "bench/support/RandomArray.hpp"
#include "bench/support/TimedModel.hpp"
#include "platform/core/Unicode.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::TorchScriptModel;
// The timed loader in main puts this count into the configuration of each model it loads, and the
// heading line prints it, so the reported figure and the one in use cannot drift apart.
constexpr int kThreads = 4;
constexpr auto f32 = MultiArrayDataType::float32;
constexpr auto i32 = MultiArrayDataType::int32;

// writeFrontEnd builds the lexicon from this same constant, so a new sentence brings its own
// entries along. Only letters survive in the lexicon keys: a word such as "don't" would be stored
// as "dont", so stick to plain words with commas and full stops.
const std::string kSentence =
    "The quiet harbor town woke slowly as fishing boats drifted past the old stone lighthouse, "
    "and a warm breeze carried the smell of fresh bread through narrow streets where the children ran home "
    "at dusk.";

// The scale shrinks with the product of the dimensions after the first, so that sums over many
// inputs stay moderate. A {768, 512} matrix gets 1/sqrt(512), about 0.044, and a {512, 512, 3}
// kernel gets 1/sqrt(1536), about 0.026. In a stacked array the first dimension is the layer
// index.
MultiArray weights(std::vector<std::int64_t> shape, std::mt19937& random) {
  std::int64_t fanIn = 1;
  // The product has to be finished before the shape is moved into randomArray below. A
  // one-dimensional shape leaves it at 1, and the max in the call keeps a zero dimension from
  // dividing by zero.
  for (std::size_t i = 1; i < shape.size(); ++i) fanIn *= shape[i];
  return quedra::bench::randomArray(
      std::move(shape), 1.0f / std::sqrt(static_cast<float>(std::max<std::int64_t>(fanIn, 1))), random);
}

void write(const std::filesystem::path& folder, std::string_view name, const TorchScriptModel& model) {
  testing_support::writeTorchScriptModel(folder / name, model);
}

// ---- StyleTTS2 ----

void writeStyleTTS2(const std::filesystem::path& root, std::mt19937& random) {
  namespace Names = rivulet::ModelNames::StyleTTS2;
  // The stage models have to agree on shapes, with T tokens and F frames: d_en leaves BERT with
  // the 512 channels the duration predictor takes, its d is 640 wide like the en input of the
  // pitch stage, and t_en is 512 wide like asr. The reference encoder gives 256 values, while the
  // s and ref inputs take 128 each. Changing a width in one model means changing it in its
  // neighbours.
  const auto folder = root / "styletts2";
  // A kernel of 5 with padding 2 keeps the length, so T tokens come out as T columns of 512
  // channels. The transpose is needed because the embedding puts channels last and conv1d wants
  // them in the middle.
  write(folder, Names::textEncoderFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.embedding(self.embedding, inputs["tokens"].long()).transpose(1, 2)
    for i in range(3):
        x = torch.relu(torch.conv1d(x, self.conv[i], None, [1], [2]))
    return {"t_en": x}
)",
         .description = {.inputs = {{"tokens", i32, {1, -1}},
                                    {"input_lengths", i32, {1}},
                                    {"text_mask", f32, {1, -1}}},
                         .outputs = {{"t_en", f32, {1, 512, -1}}}},
         .attributes = {{"embedding", weights({178, 512}, random)},
                        {"conv", weights({3, 512, 512, 5}, random)}}});
  // All twelve passes use the same matrices, so the file holds one layer's weights while the work
  // is that of twelve. 27.7 is the square root of 768, the usual attention scaling. A position
  // whose attention_mask is 0 gets -10000 added to its score, which softmax turns into practically
  // no weight. The layer norms keep values in range although the weights are random.
  const TorchScriptModel bert{
      .source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.embedding(self.embedding, inputs["input_ids"].long())
    mask = (1.0 - inputs["attention_mask"].float()).reshape([1, 1, -1]) * -10000.0
    for i in range(12):
        q = torch.matmul(x, self.wq)
        k = torch.matmul(x, self.wk)
        v = torch.matmul(x, self.wv)
        a = torch.softmax(torch.matmul(q, k.transpose(1, 2)) / 27.7 + mask, -1)
        x = torch.layer_norm(x + torch.matmul(torch.matmul(a, v), self.wo), [768])
        x = torch.layer_norm(x + torch.matmul(torch.relu(torch.matmul(x, self.w1)), self.w2), [768])
    return {"bert_dur": x, "d_en": torch.matmul(x, self.proj).transpose(1, 2)}
)",
      .description = {.inputs = {{"input_ids", i32, {1, -1}}, {"attention_mask", i32, {1, -1}}},
                      .outputs = {{"bert_dur", f32, {1, -1, 768}}, {"d_en", f32, {1, 512, -1}}}},
      .attributes = {{"embedding", weights({178, 768}, random)},
                     {"wq", weights({768, 768}, random)},
                     {"wk", weights({768, 768}, random)},
                     {"wv", weights({768, 768}, random)},
                     {"wo", weights({768, 768}, random)},
                     {"w1", weights({768, 2048}, random)},
                     {"w2", weights({2048, 768}, random)},
                     {"proj", weights({768, 512}, random)}}};
  // The token dimension is declared as -1, so one definition fits whatever length is fed to it and
  // can be stored under both names.
  write(folder, Names::bertFile, bert);
  write(folder, Names::bertT256File, bert);
  // Indexing with [0] drops the batch dimension, leaving 80 mel bands as channels. Averaging over
  // time then makes the output independent of the clip's length: [1, 80, frames] becomes [1, 80],
  // and the matrix maps that to [1, 256].
  write(folder, Names::refEncoderFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["mel"][0]
    for i in range(4):
        x = torch.relu(torch.conv1d(x, self.conv[i], None, [1], [2]))
    return {"ref_s": torch.tanh(torch.matmul(x.mean(2), self.out))}
)",
         .description = {.inputs = {{"mel", f32, {1, 1, 80, -1}}}, .outputs = {{"ref_s", f32, {1, 256}}}},
         .attributes = {{"conv", weights({4, 80, 80, 5}, random)}, {"out", weights({80, 256}, random)}}});
  // Each of the five steps scores the T token rows against the current style vector, pools them
  // into one 1024-wide row and mixes the result into s. There are four auxiliary noises for five
  // steps, so i % 4 makes the last step use the first one again. Halving s and squashing the
  // update with tanh keep it from growing from step to step.
  const TorchScriptModel sampler{.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    e = inputs["embedding"]
    s = inputs["noise_init"].reshape([1, 256])
    aux = inputs["noises_aux"]
    for i in range(5):
        h = torch.relu(torch.matmul(e, self.w1))
        c = torch.softmax(torch.matmul(h, torch.matmul(s, self.ws).transpose(0, 1)), 1)
        pooled = torch.matmul(c.transpose(1, 2), h).reshape([1, 1024])
        s = s * 0.5 + torch.tanh(torch.matmul(pooled, self.w2) + inputs["features"]) + aux[i % 4].reshape([1, 256]) * 0.1
    return {"s_pred": s}
)",
                                 .description = {.inputs = {{"noise_init", f32, {1, 1, 256}},
                                                            {"noises_aux", f32, {4, 1, 1, 256}},
                                                            {"embedding", f32, {1, -1, 768}},
                                                            {"features", f32, {1, 256}}},
                                                 .outputs = {{"s_pred", f32, {1, 256}}}},
                                 .attributes = {{"w1", weights({768, 1024}, random)},
                                                {"ws", weights({256, 1024}, random)},
                                                {"w2", weights({1024, 256}, random)}}};
  write(folder, Names::fusedDiffusionSamplerFile, sampler);
  write(folder, Names::fusedDiffusionSamplerT256File, sampler);
  // Logits biased to about 4.5 frames a token.
  write(folder, Names::durationPredictorFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["d_en"]
    for i in range(3):
        x = torch.relu(torch.conv1d(x, self.conv[i], None, [1], [1]))
    d = torch.matmul(x.transpose(1, 2), self.proj) + inputs["s"].mean()
    logits = torch.tanh(torch.matmul(d, self.head)) * 0.1 - 2.31
    return {"d": d, "logits": logits}
)",
         .description = {.inputs = {{"d_en", f32, {1, 512, -1}},
                                    {"s", f32, {1, 128}},
                                    {"text_mask", f32, {1, -1}}},
                         .outputs = {{"d", f32, {1, -1, 640}}, {"logits", f32, {1, -1, 50}}}},
         .attributes = {{"conv", weights({3, 512, 512, 3}, random)},
                        {"proj", weights({512, 640}, random)},
                        {"head", weights({640, 50}, random)}}});
  // Pitch and energy come out at twice the frame rate and the harmonic source at 300 samples a
  // frame: with F = 100, f0_pred and n_pred hold 200 values each and source_har 30000. The pitch
  // head is scaled and shifted to lie around 150, and the kernel of 1 needs no padding to keep the
  // length.
  write(folder, Names::fusedF0nHarSourceFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.relu(torch.conv1d(inputs["en"], self.inp, None, [1], [1]))
    for i in range(6):
        x = torch.relu(torch.conv1d(x, self.conv[i], None, [1], [1]))
    up = torch.repeat_interleave(x, 2, 2)
    f0 = torch.conv1d(up, self.f0, None, [1], [0])[0] * 100.0 + 150.0
    n = torch.conv1d(up, self.n, None, [1], [0])[0]
    t = torch.arange(x.shape[2] * 300).float().reshape([1, 1, -1])
    return {"f0_pred": f0, "n_pred": n, "source_har": torch.sin(t * 0.02)}
)",
         .description = {.inputs = {{"en", f32, {1, 640, -1}}, {"s", f32, {1, 128}}},
                         .outputs = {{"f0_pred", f32, {1, -1}},
                                     {"n_pred", f32, {1, -1}},
                                     {"source_har", f32, {1, 1, -1}}}},
         .attributes = {{"inp", weights({512, 640, 3}, random)},
                        {"conv", weights({6, 512, 512, 3}, random)},
                        {"f0", weights({1, 512, 1}, random)},
                        {"n", weights({1, 512, 1}, random)}}});
  // asr arrives at F columns and is doubled to match the 2F pitch and energy values, since the
  // concatenation fails if the lengths differ. Adding those two rows to 512 channels gives the 514
  // inputs of the first kernel. The factor 0.01 brings a pitch of 150 down to 1.5, nearer the size
  // of the other channels.
  write(
      folder, Names::decoderPreFile,
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    asr = torch.repeat_interleave(inputs["asr"], 2, 2)
    x = torch.cat([asr, inputs["f0_pred"].unsqueeze(1) * 0.01, inputs["n_pred"].unsqueeze(1)], 1)
    x = torch.relu(torch.conv1d(x, self.inp, None, [1], [1]))
    for i in range(3):
        x = torch.relu(torch.conv1d(x, self.conv[i], None, [1], [1]))
    return {"x_pre": x}
)",
       .description = {.inputs = {{"asr", f32, {1, 512, -1}},
                                  {"f0_pred", f32, {1, -1}},
                                  {"n_pred", f32, {1, -1}},
                                  {"ref", f32, {1, 128}}},
                       .outputs = {{"x_pre", f32, {1, 512, -1}}}},
       .attributes = {{"inp", weights({512, 514, 3}, random)}, {"conv", weights({3, 512, 512, 3}, random)}}});
  // 2F frames down to F, then up by 10 and 6 and a 5-sample hop: 300 samples a frame.
  write(folder, Names::decoderUpsampleFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.relu(torch.conv1d(inputs["x_pre"], self.down, None, [2], [1]))
    x = torch.relu(torch.conv_transpose1d(x, self.up1, None, [10], [5]))
    x = x + torch.relu(torch.conv1d(x, self.res1, None, [1], [1]))
    x = torch.relu(torch.conv_transpose1d(x, self.up2, None, [6], [3]))
    x = x + torch.relu(torch.conv1d(x, self.res2, None, [1], [1]))
    frames = torch.conv1d(x, self.post, None, [1], [3])
    return {"waveform": torch.tanh(frames.transpose(1, 2).reshape([1, -1]))}
)",
         .description = {.inputs = {{"x_pre", f32, {1, 512, -1}},
                                    {"ref", f32, {1, 128}},
                                    {"har_source", f32, {1, 1, -1}}},
                         .outputs = {{"waveform", f32, {1, -1}}}},
         .attributes = {{"down", weights({512, 512, 3}, random)},
                        {"up1", weights({512, 256, 20}, random)},
                        {"res1", weights({256, 256, 3}, random)},
                        {"up2", weights({256, 128, 12}, random)},
                        {"res2", weights({128, 128, 3}, random)},
                        {"post", weights({5, 128, 7}, random)}}});
}

// ---- Brindle micro ----

void writeBrindle(const std::filesystem::path& root, std::mt19937& random) {
  // The folder name is taken from the variant's own repository entry, so it must be the same
  // variant that main hands to BrindleManager. Unlike the StyleTTS2 models, the ones here have
  // fixed lengths: 512 ids for the encoder and one frame count per synthesizer file.
  const auto folder = root / rivulet::BrindleVariants::repo(rivulet::BrindleVariant::micro).folderName();
  // About 1.8 frames an id, rounded up to 2.
  write(folder, rivulet::ModelNames::Brindle::encoderFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mask = inputs["x_mask"]
    x = torch.embedding(self.embedding, inputs["tokens"].long())
    bias = (1.0 - mask) * -10000.0
    for i in range(6):
        q = torch.matmul(x, self.wq[i])
        k = torch.matmul(x, self.wk[i])
        v = torch.matmul(x, self.wv[i])
        a = torch.softmax(torch.matmul(q, k.transpose(1, 2)) / 13.9 + bias, -1)
        x = torch.layer_norm(x + torch.matmul(torch.matmul(a, v), self.wo[i]), [192])
        x = torch.layer_norm(x + torch.matmul(torch.relu(torch.matmul(x, self.w1[i])), self.w2[i]), [192])
    stats = torch.matmul(x, self.proj).transpose(1, 2) * mask
    logw = torch.tanh(torch.matmul(x, self.dur)).transpose(1, 2) * 0.05 + 0.588
    return {"m_p": stats[:, :192], "logs_p": stats[:, 192:] * 0.1 - 1.0, "logw": logw}
)",
         .description = {.inputs = {{"tokens", i32, {1, 512}}, {"x_mask", f32, {1, 1, 512}}},
                         .outputs = {{"m_p", f32, {1, 192, 512}},
                                     {"logs_p", f32, {1, 192, 512}},
                                     {"logw", f32, {1, 1, 512}}}},
         .attributes = {{"embedding", weights({178, 192}, random)},
                        {"wq", weights({6, 192, 192}, random)},
                        {"wk", weights({6, 192, 192}, random)},
                        {"wv", weights({6, 192, 192}, random)},
                        {"wo", weights({6, 192, 192}, random)},
                        {"w1", weights({6, 192, 768}, random)},
                        {"w2", weights({6, 768, 192}, random)},
                        {"proj", weights({192, 384}, random)},
                        {"dur", weights({192, 1}, random)}}});
  // Drawn once, before the loop, so that every bucket's model carries identical weights and the
  // buckets differ in length only. Plain kernels are laid out as output, input, width and
  // transposed ones as input, output, width: pre goes from 192 to 512 channels and up1 from 512 to
  // 256. The two leading dimensions of flow are the step and the layer within it.
  std::map<std::string, MultiArray> decoder = {
      {"flow", weights({4, 4, 192, 192, 5}, random)}, {"pre", weights({512, 192, 7}, random)},
      {"up1", weights({512, 256, 16}, random)},       {"res1", weights({256, 256, 3}, random)},
      {"up2", weights({256, 128, 16}, random)},       {"res2", weights({128, 128, 3}, random)},
      {"up3", weights({128, 64, 4}, random)},         {"res3", weights({64, 64, 3}, random)},
      {"up4", weights({64, 32, 4}, random)},          {"res4", weights({32, 32, 3}, random)},
      {"post", weights({1, 32, 7}, random)}};
  // One file per bucket, because the frame count is part of the declared shapes. Each transposed
  // convolution has a kernel of twice its stride and padding of half of it, which multiplies the
  // length exactly by the stride: 8 * 8 * 2 * 2 = 256 samples a frame, as the audio output
  // declares. A kernel or stride changed alone would break that. Multiplying by the mask after
  // each flow step zeroes the padded frames again before the next one.
  for (const int bucket : rivulet::BrindleConstants::frameBuckets)
    write(folder, rivulet::ModelNames::Brindle::synthesizerFile(bucket),
          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mask = inputs["y_mask"]
    z = inputs["z_p"]
    for f in range(4):
        h = z
        for l in range(4):
            h = torch.tanh(torch.conv1d(h, self.flow[f][l], None, [1], [2]))
        z = (z + h * 0.1) * mask
    x = torch.conv1d(z, self.pre, None, [1], [3])
    x = torch.relu(torch.conv_transpose1d(x, self.up1, None, [8], [4]))
    x = x + torch.relu(torch.conv1d(x, self.res1, None, [1], [1]))
    x = torch.relu(torch.conv_transpose1d(x, self.up2, None, [8], [4]))
    x = x + torch.relu(torch.conv1d(x, self.res2, None, [1], [1]))
    x = torch.relu(torch.conv_transpose1d(x, self.up3, None, [2], [1]))
    x = x + torch.relu(torch.conv1d(x, self.res3, None, [1], [1]))
    x = torch.relu(torch.conv_transpose1d(x, self.up4, None, [2], [1]))
    x = x + torch.relu(torch.conv1d(x, self.res4, None, [1], [1]))
    return {"audio": torch.tanh(torch.conv1d(x, self.post, None, [1], [3]))[0]}
)",
           .description = {.inputs = {{"z_p", f32, {1, 192, bucket}}, {"y_mask", f32, {1, 1, bucket}}},
                           .outputs = {{"audio", f32, {1, bucket * 256}}}},
           .attributes = decoder});
}

// Every word of the sentence spelled by its letters, which both alphabets hold.
void writeFrontEnd(const std::filesystem::path& root) {
  const auto folder = root / "kokoro";
  // Needed before the lexicon is written, since an ofstream creates the file but not its folder.
  std::filesystem::create_directories(folder);
  rivulet::testing::writeCopyingG2PModels(folder);
  std::ostringstream lexicon;
  lexicon << R"({"caseSensitive": {"A": ["A"]}, "lower": {)";
  std::istringstream words(kSentence);
  std::string word;
  bool first = true;
  while (words >> word) {
    std::string key;
    // Keys are the lower-case letters alone, so "The" becomes "the" and "lighthouse," loses its
    // comma. The cast matters because isalpha is undefined for negative char values.
    for (const char c : word)
      if (std::isalpha(static_cast<unsigned char>(c))) key += static_cast<char>(std::tolower(c));
    // The first flag puts commas between entries and none before the first, which JSON requires. A
    // word that occurs several times, such as "the", is written each time, with the same value. An
    // entry looks like "at": ["a", "t"].
    lexicon << (first ? "" : ", ") << '"' << key << "\": [";
    for (std::size_t i = 0; i < key.size(); ++i) lexicon << (i ? ", " : "") << '"' << key[i] << '"';
    lexicon << "]";
    first = false;
  }
  lexicon << "}}";
  // The temporary stream is closed at the end of this statement, so the file is complete before an
  // engine can open it.
  std::ofstream(folder / "us_lexicon_cache.json") << lexicon.str();
}

void writeReference(const std::filesystem::path& file) {
  // Three seconds of a gliding tone as the voice to imitate, as 16-bit PCM.
  std::vector<std::int16_t> pcm(72000);
  // The pitch climbs because the phase has a squared term: the step per sample grows from 0.03 to
  // about 0.174 radians, or from about 115 to 665 Hz at 24000 samples a second. The product starts
  // with a double, so i * i is never computed as an integer. An amplitude of 8000 stays well
  // inside 16 bits.
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(8000 * std::sin(0.03 * i + 0.000001 * i * i));
  std::ofstream out(file, std::ios::binary);
  // Both helpers write the bytes in the machine's own order, and RIFF fields are little-endian, so
  // the header depends on a little-endian host.
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // The comma operator runs the writes strictly left to right, which gives the header its field
  // order. For 72000 samples the data chunk is 144000 bytes and the RIFF size 144036, the 36 being
  // the header bytes after that field. The rest says PCM, one channel, 24000 samples and 48000
  // bytes a second, 2 bytes a frame, 16 bits. A different rate or width must be changed in each
  // field it affects.
  out.write("RIFF", 4), u32(36 + 2 * pcm.size()), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1),
      u32(24000), u32(48000), u16(2), u16(16), out.write("data", 4), u32(2 * pcm.size());
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(2 * pcm.size()));
}

// The two medians are taken separately, so modelShare need not come from the run that gave
// medianSeconds. It is a fraction, which print turns into a percentage.
struct Figures {
  double audioSeconds = 0;
  double medianSeconds = 0;
  double modelShare = 0;
};

// Speak is any callable whose result has a size() equal to the number of samples. The caller must
// pass at least one run, since the medians index into the collected values, and must have
// initialized the engine, or loading would fall into the warm-up.
template <class Speak>
Figures measure(int runs, quedra::bench::TimedModels& models, int sampleRate, Speak speak) {
  speak();  // warm-up, not counted
  std::vector<double> times, shares;
  std::size_t samples = 0;
  for (int i = 0; i < runs; ++i) {
    // The collection is shared by both engines and also saw the warm-up, so it is cleared before
    // the clock starts. Otherwise total() would include model time from outside this run and the
    // share would be too high.
    models.reset();
    const auto start = Clock::now();
    // Each run overwrites the count, so the audio length reported is that of the last one.
    samples = speak().size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    times.push_back(seconds);
    shares.push_back(models.total() / seconds);
  }
  std::sort(times.begin(), times.end());
  std::sort(shares.begin(), shares.end());
  // With 3 runs index 1 is the true middle; with 4 runs index 2 picks the upper of the two middle
  // values instead of averaging them.
  return {static_cast<double>(samples) / sampleRate, times[times.size() / 2], shares[shares.size() / 2]};
}

// The real-time factor is synthesis time over audio length: 1.1 s spent on 11 s of speech prints
// 0.100, and values below 1 are faster than playback.
void print(const char* engine, const Figures& figures) {
  std::printf("%-18s audio %6.2f s   synthesis %7.3f s   RTF %6.3f   in models %5.1f%%\n", engine,
              figures.audioSeconds, figures.medianSeconds, figures.medianSeconds / figures.audioSeconds,
              100.0 * figures.modelShare);
}

}  // namespace

int main(int argc, char** argv) {
  // A returned status ends the program here, before any model is written or loaded.
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_tts_engines [--runs N]\n", {"--runs"}}, std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  int runs = 3;
  // Stopping one short of argc guarantees that argv[i + 1] is a real argument. If the option is
  // repeated the last one wins, and text that atoi reads as 0 is raised to 1, which keeps
  // measure's medians valid.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  // Declared before the engines, so it is destroyed after them and the folder outlives everything
  // that loads from it.
  testing_support::TemporaryDirectory root;
  // Both writers draw from this one generator, so adding or reordering a weight in the first also
  // changes those of the second. Speech length hardly depends on the seed, because tanh bounds the
  // duration outputs. StyleTTS2's logits stay between -2.41 and -2.21, which over 50 summed
  // sigmoids is 4.1 to 4.9 frames a token. Brindle's log durations stay between 0.538 and 0.638,
  // or 1.71 to 1.89 frames, which always round up to 2.
  std::mt19937 random(2024);
  writeStyleTTS2(root.path(), random);
  writeBrindle(root.path(), random);
  writeFrontEnd(root.path());
  const auto reference = root / "reference.wav";
  writeReference(reference);

  quedra::bench::TimedModels models;
  // Both engines load through this hook, which is how their model calls get timed and their thread
  // counts made equal. The configuration is taken by value, so setting the thread count leaves the
  // caller's copy alone. The lambda holds models by reference, so models has to stay declared
  // ahead of the engines.
  const auto timedLoader = [&](const std::filesystem::path& path,
                               platform::ModelConfiguration configuration) {
    configuration.threadCount = kThreads;
    return models.wrap(platform::Model::load(path, configuration));
  };

  std::printf("sentence: %zu characters, %d threads per model call, median of %d runs\n", kSentence.size(),
              kThreads, runs);
  rivulet::StyleTTS2Manager styleTTS2(root.path(), platform::ComputeUnits::cpuOnly,
                                      rivulet::StyleTTS2Manager::Options{.loader = timedLoader});
  // Called outside measure so that initialization does not count towards synthesis time.
  styleTTS2.initialize();
  print("StyleTTS2", measure(runs, models, rivulet::StyleTTS2Constants::sampleRate, [&] {
          return styleTTS2.synthesize(kSentence, reference, rivulet::StyleTTS2Constants::defaultAlpha,
                                      rivulet::StyleTTS2Constants::defaultBeta, 1);
        }));

  // StyleTTS2 is still alive at this point, so its memory remains in use while Brindle is
  // measured.
  rivulet::BrindleManager brindle(rivulet::BrindleVariant::micro, root.path(),
                                  platform::ComputeUnits::cpuOnly,
                                  rivulet::BrindleManager::Options{.loader = timedLoader});
  brindle.initialize();
  print("Brindle micro", measure(runs, models, rivulet::BrindleConstants::sampleRate,
                                 [&] { return brindle.synthesize(kSentence, 1); }));
  return 0;
}
