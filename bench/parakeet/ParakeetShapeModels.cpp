/*
 * Generates TorchScript models by assembling their source as text while registering the tensors
 * that the text refers to. The helpers of ModuleWriter do both at once: they store a weight in the
 * module and hand back an expression string, which the write functions splice into a forward
 * method. Saving compiles the finished text against the registered names, so it comes last.
 * writeModelSet seeds the random generator once and runs the four writers in turn, so the values
 * in one model depend on the draws made for those before it.
 */
#include "bench/parakeet/ParakeetShapeModels.hpp"

#include <torch/script.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/ml/ModelDescription.hpp"
#include "tests/support/parakeet/QuantizedLinear.hpp"

namespace parakeet_bench {
namespace {

using platform::FeatureDescription;
using platform::ModelDescription;
using platform::MultiArrayDataType;

constexpr int kLayers = 24;
// Must divide evenly by kHeads (1024 / 8 = 128 features per head) and be even, since the encoder's
// positions are built from sine and cosine pairs. The joint's source text spells this width as a
// literal 1024, so the two change together.
constexpr int kWidth = 1024;
constexpr int kHeads = 8;
constexpr int kFeedForward = 4096;
// Must be odd: the convolution pads by kKernel / 2, and with 9 and padding 4 the time length stays
// t + 8 - 9 + 1 = t. A kernel of 8 would give t + 1 and break the residual addition that follows.
constexpr int kKernel = 9;
// Must be a multiple of 8, because three stride-2 convolutions halve the band axis: 128, 64, 32,
// 16.
constexpr int kMels = 128;
constexpr int kSubsamplingChannels = 256;
// The decoder and joint source texts also contain this width as a literal 640, so a change here
// has to be made there too.
constexpr int kDecoderWidth = 640;
// Token ids run from 0 to 8191 and blank is 8192, so the embedding has 8193 rows. The joint slices
// its logits at a literal 8193, which must stay equal to kVocabulary + 1.
constexpr int kVocabulary = 8192;
constexpr int kDurations = 5;

// A module under construction: random weights as buffers, linear layers either as float
// weights or as int8 packed parameters, and the source that uses them.
class ModuleWriter {
 public:
  explicit ModuleWriter(bool quantizeLinears) : module_("ParakeetShape"), quantize_(quantizeLinears) {}

  // Registers normally distributed values with standard deviation `scale` and returns the
  // expression that reads them. The name becomes an attribute in the source text, so it has to be
  // a valid identifier.
  std::string tensor(const std::string& name, at::IntArrayRef shape, double scale) {
    module_.register_buffer(name, at::randn(shape) * scale);
    return "self." + name;
  }
  std::string constant(const std::string& name, at::Tensor value) {
    module_.register_buffer(name, std::move(value));
    return "self." + name;
  }
  // Source text applying a linear layer of `in` to `out` features to `input`.
  std::string linear(const std::string& name, int in, int out, const std::string& input) {
    // Dividing by the square root of the input width keeps the output about as large as the input:
    // with 1024 inputs the weights are scaled by 1/32. The draw comes before the branch on
    // quantize_, so both forms take the same draw here.
    const at::Tensor weight = at::randn({out, in}) / std::sqrt(static_cast<double>(in));
    const at::Tensor bias = at::zeros({out});
    if (!quantize_) {
      module_.register_buffer(name + "_w", weight);
      module_.register_buffer(name + "_b", bias);
      return "torch.linear(" + input + ", self." + name + "_w, self." + name + "_b)";
    }
    const c10::IValue packed = testing_support::parakeet::packQuantizedLinear(weight, bias);
    // The packed weight and bias are one object rather than a tensor, so they are registered as an
    // attribute with their own type, not as a buffer.
    module_.register_attribute(name + "_p", packed.type(), packed);
    return "quantized.linear_dynamic(" + input + ", self." + name + "_p, False)";
  }

  // Source text applying a float linear layer to the vector `input` as a matrix-vector
  // product, the form the converter writes for models that run on one row.
  std::string matrixVector(const std::string& name, int in, int out, const std::string& input) {
    // `input` must be one-dimensional with `in` elements; the result has `out` elements. quantize_
    // is not consulted, so these layers are float whatever the writer was built with.
    module_.register_buffer(name + "_w", at::randn({out, in}) / std::sqrt(static_cast<double>(in)));
    module_.register_buffer(name + "_b", at::zeros({out}));
    return "torch.addmv(self." + name + "_b, self." + name + "_w, " + input + ")";
  }

  void save(const std::filesystem::path& folder, const std::string& source,
            const ModelDescription& description) {
    std::filesystem::create_directories(folder);
    // Compiling resolves the self.<name> references in the source, so the buffers and attributes
    // must be registered by now.
    testing_support::parakeet::defineWithQuantizedOps(module_, source);
    module_.save((folder / "model.pt").string());
    std::ofstream(folder / "model.json") << description.toJson();
  }

 private:
  torch::jit::Module module_;
  bool quantize_;
};

// A dimension of -1 stands for an axis whose length varies with the input, such as samples or time
// frames.
FeatureDescription feature(const char* name, MultiArrayDataType type, std::vector<std::int64_t> shape) {
  return {name, type, std::move(shape)};
}

void writePreprocessor(const std::filesystem::path& folder) {
  ModuleWriter writer(false);
  const std::string window = writer.constant("window", at::hann_window(400));
  // A 512-point transform of real audio has 512 / 2 + 1 = 257 frequency bins, which fixes the
  // second dimension. The source takes the absolute value of these random weights and adds 1e-6,
  // so the logarithm never sees a negative number or, for silence, zero.
  const std::string filterbank = writer.tensor("filterbank", {kMels, 257}, 0.05);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    audio = inputs["audio_signal"].reshape([-1])
    spectrum = torch.stft(audio, 512, 160, 400, )" +
                             window + R"(, True, "reflect", False, None, True)
    power = spectrum.real * spectrum.real + spectrum.imag * spectrum.imag
    mel = torch.log(torch.matmul()" +
                             filterbank + R"(.abs(), power) + 1e-6).unsqueeze(0)
    length = (torch.div(inputs["audio_length"], 160, rounding_mode="floor") + 1).int()
    return {"mel": mel, "mel_length": length}
)";
  // The names here must match the dictionary keys in the source text, and mel and mel_length are
  // in turn what the encoder reads. The transform centres its frames, so n samples give n / 160 +
  // 1 of them, rounded down: 240000 samples give 1501, the same formula the source applies to
  // audio_length.
  writer.save(folder, source,
              {.inputs = {feature("audio_signal", MultiArrayDataType::float32, {1, -1}),
                          feature("audio_length", MultiArrayDataType::int32, {1})},
               .outputs = {feature("mel", MultiArrayDataType::float32, {1, kMels, -1}),
                           feature("mel_length", MultiArrayDataType::int32, {1})}});
}

// Returns lines for the body of a forward method, hence the four-space indent. They expect x as
// [1, t, 1024], overwrite y as scratch and leave the result in x, adding half of the layer's
// output to it; conformerLayer uses this once before attention and once after the convolution.
std::string feedForward(ModuleWriter& writer, const std::string& prefix) {
  const std::string norm = writer.constant(prefix + "_ln_w", at::ones({kWidth}));
  const std::string normBias = writer.constant(prefix + "_ln_b", at::zeros({kWidth}));
  std::string text =
      "    y = torch.layer_norm(x, [" + std::to_string(kWidth) + "], " + norm + ", " + normBias + ", 1e-5)\n";
  text += "    y = torch.silu(" + writer.linear(prefix + "_1", kWidth, kFeedForward, "y") + ")\n";
  text += "    x = x + 0.5 * " + writer.linear(prefix + "_2", kFeedForward, kWidth, "y") + "\n";
  return text;
}

std::string conformerLayer(ModuleWriter& writer, int layer) {
  // The layer number in the prefix keeps the buffers of the 24 layers apart within the one module.
  const std::string p = "l" + std::to_string(layer);
  const std::string width = std::to_string(kWidth);
  const std::string heads = std::to_string(kHeads);
  const std::string headWidth = std::to_string(kWidth / kHeads);
  std::string text = feedForward(writer, p + "_ff1");
  // Multi-head self-attention with relative positions.
  text += "    y = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_att_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_att_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  text += "    q = " + writer.linear(p + "_q", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  text += "    k = " + writer.linear(p + "_k", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  text += "    v = " + writer.linear(p + "_v", kWidth, kWidth, "y") + ".reshape([1, t, " + heads + ", " +
          headWidth + "]).transpose(1, 2)\n";
  // The positions tensor is computed once in the encoder and shared; what differs per layer is
  // this projection. It has 2t - 1 rows, one for each distance from t - 1 down to -(t - 1).
  text += "    pe = " + writer.linear(p + "_pos", kWidth, kWidth, "positions") + ".reshape([1, 2 * t - 1, " +
          heads + ", " + headWidth + "]).transpose(1, 2)\n";
  text += "    ac = torch.matmul(q + " + writer.tensor(p + "_u", {kHeads, 1, kWidth / kHeads}, 0.02) +
          ", k.transpose(2, 3))\n";
  text += "    bd = torch.matmul(q + " + writer.tensor(p + "_vb", {kHeads, 1, kWidth / kHeads}, 0.02) +
          ", pe.transpose(2, 3))\n";
  // Shifts the scores so that column j of row i holds distance i - j. For t = 2 the rows (a1, a0,
  // a-1) and (b1, b0, b-1) get a leading zero, are recut into rows of two, lose the first of those
  // and are recut into rows of three: (a0, a-1, 0) and (b1, b0, b-1). Keeping the first t columns
  // leaves (a0, a-1) and (b1, b0), which lines up with ac.
  text += "    bd = torch.constant_pad_nd(bd, [1, 0], 0.0).reshape([1, " + heads +
          ", 2 * t, t - 1 + 1])[:, :, 1:].reshape([1, " + heads + ", t, 2 * t - 1])[:, :, :, :t]\n";
  text +=
      "    attention = torch.softmax((ac + bd) / " + std::to_string(std::sqrt(kWidth / kHeads)) + ", -1)\n";
  text += "    y = torch.matmul(attention, v).transpose(1, 2).reshape([1, t, " + width + "])\n";
  text += "    x = x + " + writer.linear(p + "_o", kWidth, kWidth, "y") + "\n";
  // Convolution module.
  // Pointwise convolutions are linear layers over the channels; written as such so the
  // int8 form quantizes them with the others.
  text += "    y = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_conv_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_conv_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  // The layer doubles the channels to 2048 because the gated unit uses half of them to gate the
  // other half, giving 1024 again. The transpose puts channels before time, as conv1d expects.
  text +=
      "    y = torch.glu(" + writer.linear(p + "_pw1", kWidth, 2 * kWidth, "y") + ", -1).transpose(1, 2)\n";
  // The group count equals the width, so each channel is filtered by its own kernel; that is why
  // the second weight dimension is 1.
  text += "    y = torch.conv1d(y, " + writer.tensor(p + "_dw", {kWidth, 1, kKernel}, 0.3) +
          ", None, [1], [" + std::to_string(kKernel / 2) + "], [1], " + width + ")\n";
  // A scale and shift per channel, which is what batch normalization with fixed statistics amounts
  // to. The trailing dimension of 1 broadcasts over time, and the transpose restores [1, t, 1024]
  // for the next linear layer.
  text += "    y = torch.silu(y * " + writer.constant(p + "_bn_s", at::ones({kWidth, 1})) + " + " +
          writer.constant(p + "_bn_b", at::zeros({kWidth, 1})) + ").transpose(1, 2)\n";
  text += "    x = x + " + writer.linear(p + "_pw2", kWidth, kWidth, "y") + "\n";
  text += feedForward(writer, p + "_ff2");
  text += "    x = torch.layer_norm(x, [" + width + "], " +
          writer.constant(p + "_out_ln_w", at::ones({kWidth})) + ", " +
          writer.constant(p + "_out_ln_b", at::zeros({kWidth})) + ", 1e-5)\n";
  return text;
}

void writeEncoder(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  const std::string c = std::to_string(kSubsamplingChannels);
  // The mel input becomes a one-channel image of time by bands. Three stride-2 convolutions shrink
  // both axes, and channels and bands are then flattened into 256 * 16 = 4096 features per time
  // step for the sub_out layer. x, t and positions are the variables that the text from
  // conformerLayer relies on.
  std::string source =
      R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["mel"].transpose(1, 2).unsqueeze(1)
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub1", {kSubsamplingChannels, 1, 3, 3}, 0.3) + R"(, None, [2, 2], [1, 1]))
    x = torch.conv2d(x, )" +
      writer.tensor("sub2_dw", {kSubsamplingChannels, 1, 3, 3}, 0.3) + ", None, [2, 2], [1, 1], [1, 1], " +
      c + R"()
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub2_pw", {kSubsamplingChannels, kSubsamplingChannels, 1, 1}, 0.06) + R"())
    x = torch.conv2d(x, )" +
      writer.tensor("sub3_dw", {kSubsamplingChannels, 1, 3, 3}, 0.3) + ", None, [2, 2], [1, 1], [1, 1], " +
      c + R"()
    x = torch.relu(torch.conv2d(x, )" +
      writer.tensor("sub3_pw", {kSubsamplingChannels, kSubsamplingChannels, 1, 1}, 0.06) + R"())
    t = x.size(2)
    x = x.transpose(1, 2).reshape([1, t, -1])
    x = )" +
      writer.linear("sub_out", kSubsamplingChannels * (kMels / 8), kWidth, "x") + R"(
    distance = torch.arange(t - 1, -t, -1).float().unsqueeze(1)
    frequencies = torch.exp(torch.arange(0, )" +
      std::to_string(kWidth) + R"(, 2).float() * (-9.210340371976184 / )" + std::to_string(kWidth) + R"())
    angles = distance * frequencies.unsqueeze(0)
    positions = torch.stack([torch.sin(angles), torch.cos(angles)], 2).reshape([1, 2 * t - 1, )" +
      std::to_string(kWidth) + R"(])
)";
  for (int layer = 0; layer < kLayers; ++layer) source += conformerLayer(writer, layer);
  // Adding 7 before dividing rounds up, as three halvings that each round up do: 1501 frames
  // become 751, 376 and 188, and (1501 + 7) / 8 is also 188.
  source += R"(    length = torch.div(inputs["mel_length"] + 7, 8, rounding_mode="floor").int()
    return {"encoder": x.transpose(1, 2).contiguous(), "encoder_length": length}
)";
  writer.save(folder, source,
              {.inputs = {feature("mel", MultiArrayDataType::float32, {1, kMels, -1}),
                          feature("mel_length", MultiArrayDataType::int32, {1})},
               .outputs = {feature("encoder", MultiArrayDataType::float32, {1, kWidth, -1}),
                           feature("encoder_length", MultiArrayDataType::int32, {1})}});
}

void writeDecoder(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  // The reshape to 640 elements works for exactly one target token, in line with the declared [1,
  // 1] shape. The extra embedding row lets the blank id be looked up as well.
  std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = torch.embedding()" +
                       writer.tensor("embedding", {kVocabulary + 1, kDecoderWidth}, 0.1) +
                       R"(, inputs["targets"].long()).reshape([640])
    h_in = inputs["h_in"]
    c_in = inputs["c_in"]
    hs: List[Tensor] = []
    cs: List[Tensor] = []
)";
  // The loop runs while the text is written, so the model contains both LSTM layers unrolled. Each
  // one's text reassigns x to its hidden output, which the next layer then takes as input.
  for (int layer = 0; layer < 2; ++layer) {
    const std::string l = std::to_string(layer);
    source +=
        "    gates = " + writer.matrixVector("wih" + l, kDecoderWidth, 4 * kDecoderWidth, "x") + " + " +
        writer.matrixVector("whh" + l, kDecoderWidth, 4 * kDecoderWidth, "h_in[" + l + "].reshape([640])") +
        "\n";
    // The product has 4 * 640 = 2560 elements, cut here into input gate, forget gate, candidate
    // and output gate of 640 each.
    source += "    i, f, g, o = gates.chunk(4, 0)\n";
    source +=
        "    c = torch.sigmoid(f) * c_in[" + l + "].reshape([640]) + torch.sigmoid(i) * torch.tanh(g)\n";
    source +=
        "    x = torch.sigmoid(o) * torch.tanh(c)\n    hs.append(x.reshape([1, 640]))\n    "
        "cs.append(c.reshape([1, 640]))\n";
  }
  source +=
      R"(    return {"decoder": x.reshape([1, 640, 1]), "h_out": torch.stack(hs, 0), "c_out": torch.stack(cs, 0)}
)";
  writer.save(folder, source,
              {.inputs = {feature("targets", MultiArrayDataType::int32, {1, 1}),
                          feature("target_length", MultiArrayDataType::int32, {1}),
                          feature("h_in", MultiArrayDataType::float32, {2, 1, kDecoderWidth}),
                          feature("c_in", MultiArrayDataType::float32, {2, 1, kDecoderWidth})},
               .outputs = {feature("decoder", MultiArrayDataType::float32, {1, kDecoderWidth, 1}),
                           feature("h_out", MultiArrayDataType::float32, {2, 1, kDecoderWidth}),
                           feature("c_out", MultiArrayDataType::float32, {2, 1, kDecoderWidth})}});
}

void writeJoint(const std::filesystem::path& folder, bool quantized) {
  ModuleWriter writer(quantized);
  // Random weights score every frame alike; a blank logit that swings with a hash of the
  // frame makes about one frame in four a token, the token rate of fast speech.
  at::Tensor blank = at::zeros({kVocabulary + 1 + kDurations});
  // Indexing returns a view, so this assignment writes into `blank` itself and must come before
  // the tensor is registered.
  blank[kVocabulary] = 1.0;
  const std::string blankOneHot = writer.constant("blank", blank);
  const std::string bias = writer.constant("out_b", blank * 3.0);
  // The swing depends on the first element of the encoder step alone, so equal frames get equal
  // values; the term added to the blank logit lies between 6 * (-1 + 0.7) = -1.8 and 6 * (1 + 0.7)
  // = 10.2. The softmax covers the 8193 token logits, while the last five are decided separately,
  // which makes duration an index from 0 to 4.
  const std::string source =
      R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    encoder = )" +
      writer.matrixVector("enc", kWidth, kDecoderWidth, "inputs[\"encoder_step\"].reshape([1024])") + R"(
    decoder = )" +
      writer.matrixVector("dec", kDecoderWidth, kDecoderWidth, "inputs[\"decoder_step\"].reshape([640])") +
      R"(
    logits = )" +
      writer.matrixVector("out", kDecoderWidth, kVocabulary + 1 + kDurations,
                          "torch.relu(encoder + decoder)") +
      " + " + bias + R"(
    swing = torch.sin(inputs["encoder_step"][0, 0, 0] * 997.0)
    logits = logits + )" +
      blankOneHot + R"( * (6.0 * (swing + 0.7))
    tokens = logits[:8193]
    probabilities = torch.softmax(tokens, 0)
    best = torch.max(probabilities, 0)
    duration = torch.argmax(logits[8193:], 0)
    return {"token_id": best[1].int().reshape([1, 1, 1]), "token_prob": best[0].reshape([1, 1, 1]),
            "duration": duration.int().reshape([1, 1, 1])}
)";
  writer.save(folder, source,
              {.inputs = {feature("encoder_step", MultiArrayDataType::float32, {1, kWidth, 1}),
                          feature("decoder_step", MultiArrayDataType::float32, {1, kDecoderWidth, 1})},
               .outputs = {feature("token_id", MultiArrayDataType::int32, {1, 1, 1}),
                           feature("token_prob", MultiArrayDataType::float32, {1, 1, 1}),
                           feature("duration", MultiArrayDataType::int32, {1, 1, 1})}});
}

}  // namespace

void writeModelSet(const std::filesystem::path& folder, bool quantized) {
  // Stays in force until the function returns, so the tensors created by the writers carry no
  // autograd bookkeeping.
  c10::InferenceMode inference;
  // Makes the weights repeatable from run to run. Adding a random tensor or reordering the writers
  // shifts the draws for whatever comes after it.
  at::manual_seed(7);
  // Despite the .mlmodelc suffix, these folders receive a TorchScript model.pt and a model.json
  // description.
  writePreprocessor(folder / "Preprocessor.mlmodelc");
  writeEncoder(folder / "Encoder.mlmodelc", quantized);
  // The prediction network and the joint run once per token or frame on one vector, where
  // dynamic quantization costs more than it saves (measured: the int8 joint ran 1.6x
  // slower), so they stay float32.
  writeDecoder(folder / "Decoder.mlmodelc", false);
  writeJoint(folder / "JointDecisionv3.mlmodelc", false);
  // Opening a stream does not create directories; `folder` exists at this point because the
  // writers above created their subfolders in it.
  std::ofstream vocabulary(folder / "parakeet_vocab.json");
  vocabulary << "[";
  for (int id = 0; id < kVocabulary; ++id) vocabulary << (id ? "," : "") << "\"\\u2581t" << id << "\"";
  vocabulary << "]";
}

}  // namespace parakeet_bench
