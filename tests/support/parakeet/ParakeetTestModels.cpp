/*
 * Writes small Parakeet model folders, the audio that drives them and the results to expect.
 * AudioCodedModelSet turns symbols into table rows: codeValue gives a symbol's sample level,
 * CodedAudio fills whole frames with it, the front end averages the frames back to that level, and
 * the joint uses it as a row number. The table order in write, the scale in codeValue and the
 * literals in the joint's source must therefore change together. loadModelSet reads a written
 * folder back under the same layout. The worked-example joint and frameIndexEncoderOutput form a
 * separate pair that codes the frame number instead of a symbol.
 */
#include "tests/support/parakeet/ParakeetTestModels.hpp"

#include <torch/script.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "tests/support/ml/QuantizedLinear.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace testing_support::parakeet {
namespace {

namespace names = rivulet::ParakeetFeatureNames;
using platform::FeatureDescription;
using platform::ModelDescription;
using platform::MultiArray;
using platform::MultiArrayDataType;

// The counting decoder's source spells this width out as one token plus 639 zeros, so both have to
// change together.
constexpr std::int64_t kDecoderWidth = 640;
// The joint's source multiplies by the same 64. As a power of two it keeps each k/64 exact in a
// float.
constexpr float kCodeScale = 64.0f;

void writeDescription(const std::filesystem::path& folder, const ModelDescription& description) {
  std::ofstream json(folder / "model.json", std::ios::binary);
  json << description.toJson();
  if (!json) throw std::runtime_error("cannot write " + (folder / "model.json").string());
}

FeatureDescription feature(const char* name, MultiArrayDataType type, std::vector<std::int64_t> shape) {
  return {name, type, std::move(shape)};
}

ModelDescription decoderDescription(std::int64_t layers) {
  return {.inputs = {feature(names::targets, MultiArrayDataType::int32, {1, 1}),
                     feature(names::targetLength, MultiArrayDataType::int32, {1}),
                     feature(names::hiddenIn, MultiArrayDataType::float32, {layers, 1, kDecoderWidth}),
                     feature(names::cellIn, MultiArrayDataType::float32, {layers, 1, kDecoderWidth})},
          .outputs = {feature(names::decoder, MultiArrayDataType::float32, {1, kDecoderWidth, 1}),
                      feature(names::hiddenOut, MultiArrayDataType::float32, {layers, 1, kDecoderWidth}),
                      feature(names::cellOut, MultiArrayDataType::float32, {layers, 1, kDecoderWidth})}};
}

ModelDescription jointDescription(std::int64_t hiddenSize) {
  return {.inputs = {feature(names::encoderStep, MultiArrayDataType::float32, {1, hiddenSize, 1}),
                     feature(names::decoderStep, MultiArrayDataType::float32, {1, kDecoderWidth, 1})},
          .outputs = {feature(names::tokenId, MultiArrayDataType::int32, {1, 1, 1}),
                      feature(names::tokenProb, MultiArrayDataType::float32, {1, 1, 1}),
                      feature(names::duration, MultiArrayDataType::int32, {1, 1, 1})}};
}

// Samples to hop means (160 samples each, one hop of padding at the end like a centred
// spectrogram), then eight hops to one encoder frame.
constexpr const char* kHopMeans = R"(
    audio = inputs["audio_signal"]
    samples = audio.size(1)
    hops = samples // 160 + 1
    padded = torch.constant_pad_nd(audio, [0, hops * 160 - samples], 0.0)
    mel = padded.reshape([1, 1, hops, 160]).mean(3)
    mel_length = (torch.div(inputs["audio_length"], 160, rounding_mode="floor") + 1).int()
)";

// Groups hops by eight, rounding up and filling with zeros. For 2560 samples kHopMeans gives 2560
// / 160 + 1 = 17 hops, so this gives (17 + 7) / 8 = 3 frames, the third made only of padding.
// encoder_length follows audio_length instead of the buffer size, so a padded buffer reports just
// the frames of its real audio.
constexpr const char* kFrameMeans = R"(
    steps = mel.size(2)
    frames = (steps + 7) // 8
    grouped = torch.constant_pad_nd(mel, [0, frames * 8 - steps], 0.0)
    means = grouped.reshape([frames, 8]).mean(1).reshape([frames, 1])
    encoder_length = torch.div(mel_length + 7, 8, rounding_mode="floor").int()
)";

// The frame means spread over the hidden width by a linear layer whose weight is 1 in
// element 0 and 0 elsewhere; the int8 form runs it as a dynamically quantized linear.
constexpr const char* kProjectFloat = R"(
    hidden = torch.addmm(self.bias, means, self.weight.t())
    return {"encoder": hidden.t().unsqueeze(0).contiguous(), "encoder_length": encoder_length}
)";
// Takes the same place as kProjectFloat: both need means as [frames, 1] and encoder_length from
// the body before them, and both return the encoder output as [1, hidden, frames].
constexpr const char* kProjectInt8 = R"(
    hidden = quantized.linear_dynamic(means, self.packed, False)
    return {"encoder": hidden.t().unsqueeze(0).contiguous(), "encoder_length": encoder_length}
)";

// The body is pasted straight after the colon of the method header, so it must begin with a line
// break, indent by four spaces and leave means and encoder_length defined for the projection
// appended to it.
void writeFrontEndModel(const std::filesystem::path& folder, const std::string& body,
                        const ModelDescription& description, std::int64_t hiddenSize, Precision precision) {
  std::filesystem::create_directories(folder);
  torch::jit::Module module("CodedEncoder");
  at::Tensor weight = at::zeros({hiddenSize, 1});
  weight[0][0] = 1.0f;
  const at::Tensor bias = at::zeros({hiddenSize});
  std::string source = "def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:" + body;
  try {
    if (precision == Precision::int8) {
      const c10::IValue packed = packQuantizedLinear(weight, bias);
      module.register_attribute("packed", packed.type(), packed);
      source += kProjectInt8;
    } else {
      module.register_buffer("weight", weight);
      module.register_buffer("bias", bias);
      source += kProjectFloat;
    }
    defineWithQuantizedOps(module, source);
    module.save((folder / "model.pt").string());
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("coded front end: ") + error.what());
  }
  writeDescription(folder, description);
}

MultiArray int32Table(const std::vector<std::int64_t>& values) {
  MultiArray array({static_cast<std::int64_t>(values.size())}, MultiArrayDataType::int32);
  for (std::size_t i = 0; i < values.size(); ++i)
    array.setValue(static_cast<std::int64_t>(i), static_cast<double>(values[i]));
  return array;
}

MultiArray floatTable(const std::vector<float>& values) {
  MultiArray array({static_cast<std::int64_t>(values.size())}, MultiArrayDataType::float32);
  for (std::size_t i = 0; i < values.size(); ++i) array.setValue(static_cast<std::int64_t>(i), values[i]);
  return array;
}

}  // namespace

ModelSetLayout ModelSetLayout::v2() {
  ModelSetLayout layout;
  layout.jointFile = "JointDecision.mlmodelc";
  layout.blankId = 1024;
  return layout;
}

// Clearing encoderFile makes write fuse the encoder into the preprocessor and makes loadModelSet
// skip the encoder. The single layer shapes the hidden and cell states as [1, 1, 640].
ModelSetLayout ModelSetLayout::tdtCtc110m() {
  ModelSetLayout layout;
  layout.encoderFile.reset();
  layout.jointFile = "JointDecision.mlmodelc";
  layout.blankId = 1024;
  layout.encoderHiddenSize = 512;
  layout.decoderLayers = 1;
  return layout;
}

ModelSetLayout ModelSetLayout::tdtJa() {
  ModelSetLayout layout;
  layout.decoderFile = "Decoderv2.mlmodelc";
  layout.jointFile = "Jointerv2.mlmodelc";
  layout.vocabularyFile = "vocab.json";
  layout.blankId = 3072;
  return layout;
}

AudioCodedModelSet fourNumberWords() {
  return AudioCodedModelSet({{101, "\u2581one", 2, 0.95f},
                             {102, "\u2581two", 1, 0.95f},
                             {103, "\u2581three", 2, 0.9f},
                             {104, "\u2581four", 1, 0.95f}});
}

AudioCodedModelSet::AudioCodedModelSet(std::vector<CodedSymbol> symbols, ModelSetLayout layout)
    : symbols_(std::move(symbols)), layout_(std::move(layout)) {
  // Code 0 is kept for silence, which leaves 1 to 63 of the 64 rows the joint can look up. The
  // check reads the member because the parameter has been moved from.
  if (symbols_.size() > kMaxSymbols) throw std::invalid_argument("at most 63 coded symbols");
  for (const auto& symbol : symbols_) {
    if (symbol.durationClass < 1 || symbol.durationClass > 4)
      throw std::invalid_argument("duration class 1 to 4");
  }
}

// A linear search in which the first match wins; the returned reference points into this set and
// lives no longer than it.
const CodedSymbol& AudioCodedModelSet::symbol(std::int64_t tokenId) const {
  for (const auto& symbol : symbols_) {
    if (symbol.tokenId == tokenId) return symbol;
  }
  throw std::out_of_range("no coded symbol for token " + std::to_string(tokenId));
}

// The position in the list, not the token id, sets the level: the third symbol, token 103 in
// fourNumberWords, gives 3 / 64 = 0.046875. Models and audio must therefore come from sets with
// the same order.
float AudioCodedModelSet::codeValue(std::int64_t tokenId) const {
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    if (symbols_[i].tokenId == tokenId) return static_cast<float>(i + 1) / kCodeScale;
  }
  throw std::out_of_range("no coded symbol for token " + std::to_string(tokenId));
}

std::filesystem::path AudioCodedModelSet::write(const std::filesystem::path& folder,
                                                Precision precision) const {
  std::filesystem::create_directories(folder);
  const std::int64_t hidden = layout_.encoderHiddenSize;
  const ModelDescription audioInputs{
      .inputs = {feature(names::audioSignal, MultiArrayDataType::float32, {1, -1}),
                 feature(names::audioLength, MultiArrayDataType::int32, {1})}};
  // Shared by both branches: a fused preprocessor answers with the same outputs as a separate
  // encoder, so the joint is written the same way for both.
  const std::vector<FeatureDescription> encoderOutputs{
      feature(names::encoder, MultiArrayDataType::float32, {1, hidden, -1}),
      feature(names::encoderLength, MultiArrayDataType::int32, {1})};
  if (layout_.encoderFile) {
    writeTorchScriptModel(
        folder / layout_.preprocessorFile,
        {.source = std::string("def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:") +
                   kHopMeans + "    return {\"mel\": mel, \"mel_length\": mel_length}\n",
         .description = {.inputs = audioInputs.inputs,
                         .outputs = {feature(names::mel, MultiArrayDataType::float32, {1, 1, -1}),
                                     feature(names::melLength, MultiArrayDataType::int32, {1})}}});
    writeFrontEndModel(
        folder / *layout_.encoderFile,
        std::string("\n    mel = inputs[\"mel\"]\n    mel_length = inputs[\"mel_length\"]") + kFrameMeans,
        {.inputs = {feature(names::mel, MultiArrayDataType::float32, {1, 1, -1}),
                    feature(names::melLength, MultiArrayDataType::int32, {1})},
         .outputs = encoderOutputs},
        hidden, precision);
  } else {
    writeFrontEndModel(folder / layout_.preprocessorFile, std::string(kHopMeans) + kFrameMeans,
                       {.inputs = audioInputs.inputs, .outputs = encoderOutputs}, hidden, precision);
  }
  writeCountingDecoder(folder / layout_.decoderFile, layout_.decoderLayers);

  // Row 0 is the blank that silence selects, so the symbols start at row 1, matching the i + 1 in
  // codeValue.
  std::vector<std::int64_t> tokens{layout_.blankId};
  std::vector<std::int64_t> durations{1};
  std::vector<float> probabilities{0.95f};
  for (const auto& symbol : symbols_) {
    tokens.push_back(symbol.tokenId);
    durations.push_back(symbol.durationClass);
    probabilities.push_back(symbol.probability);
  }
  // Filling up to 64 rows keeps each index that the joint's clamp lets through inside the tables.
  // Four symbols take 5 rows with the blank, so 59 are added.
  while (tokens.size() < kMaxSymbols + 1) {  // unused codes read as blanks
    tokens.push_back(layout_.blankId);
    durations.push_back(1);
    probabilities.push_back(0.95f);
  }
  // Rounding recovers the code even when the encoder returns a slightly different mean: anything
  // less than 1/128 off still lands on its row. A level of 0.046875 times 64 is 3, which selects
  // the third symbol. decoder_step is declared as an input but not read.
  writeTorchScriptModel(folder / layout_.jointFile,
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    code = torch.round(inputs["encoder_step"][0, 0, 0] * 64.0).clamp(0, 63).long().reshape([1])
    token = torch.index_select(self.tokens, 0, code).reshape([1, 1, 1])
    probability = torch.index_select(self.probabilities, 0, code).reshape([1, 1, 1])
    duration = torch.index_select(self.durations, 0, code).reshape([1, 1, 1])
    return {"token_id": token, "token_prob": probability, "duration": duration}
)",
                         .description = jointDescription(hidden),
                         .attributes = {{"tokens", int32Table(tokens)},
                                        {"durations", int32Table(durations)},
                                        {"probabilities", floatTable(probabilities)}}});
  writeVocabulary(folder);
  return folder;
}

// Keys are decimal token ids, so token 101 of fourNumberWords is stored under "101". The blank id
// is not added.
void AudioCodedModelSet::writeVocabulary(const std::filesystem::path& folder) const {
  std::filesystem::create_directories(folder);
  nlohmann::json vocabulary = nlohmann::json::object();
  for (const auto& symbol : symbols_) vocabulary[std::to_string(symbol.tokenId)] = symbol.piece;
  std::ofstream file(folder / layout_.vocabularyFile, std::ios::binary);
  file << vocabulary.dump();
  if (!file) throw std::runtime_error("cannot write the vocabulary");
}

CodedAudio& CodedAudio::silence(std::int64_t frames) {
  samples_.insert(samples_.end(), static_cast<std::size_t>(frames * AudioCodedModelSet::kSamplesPerFrame),
                  0.0f);
  frames_ += frames;
  return *this;
}

// The lookup comes first, so an unknown token throws before anything is recorded. The start is
// taken before frames_ advances: with fourNumberWords, silence(1), say(101) and say(102) give
// starts 1 and 3, durations 2 and 1, and frames() of 4.
CodedAudio& CodedAudio::say(std::int64_t tokenId) {
  const CodedSymbol& symbol = set_->symbol(tokenId);
  tokens_.push_back(tokenId);
  starts_.push_back(frames_);
  durations_.push_back(symbol.durationClass);
  samples_.insert(samples_.end(),
                  static_cast<std::size_t>(symbol.durationClass * AudioCodedModelSet::kSamplesPerFrame),
                  set_->codeValue(tokenId));
  frames_ += symbol.durationClass;
  return *this;
}

CodedAudio& CodedAudio::say(std::initializer_list<std::int64_t> tokenIds) {
  for (const std::int64_t tokenId : tokenIds) say(tokenId);
  return *this;
}

std::vector<float> CodedAudio::samples() const {
  // The closing silence goes onto a copy, so repeated calls do not lengthen the recording and more
  // can be said afterwards. Its 3 * 1280 = 3840 samples are not counted in frames().
  std::vector<float> samples = samples_;
  samples.insert(samples.end(), static_cast<std::size_t>(3 * AudioCodedModelSet::kSamplesPerFrame), 0.0f);
  return samples;
}

rivulet::AsrModels loadModelSet(const std::filesystem::path& folder, const ModelSetLayout& layout,
                                rivulet::AsrModelVersion version,
                                std::optional<platform::ModelConfiguration> configuration) {
  rivulet::AsrModels models;
  const platform::ModelConfiguration loading = configuration.value_or(platform::ModelConfiguration{});
  models.preprocessor = platform::Model::load(folder / layout.preprocessorFile, loading);
  if (layout.encoderFile) models.encoder = platform::Model::load(folder / *layout.encoderFile, loading);
  models.decoder = platform::Model::load(folder / layout.decoderFile, loading);
  models.joint = platform::Model::load(folder / layout.jointFile, loading);
  models.configuration = configuration.value_or(rivulet::AsrModels::defaultConfiguration());
  // loadVocabulary is given the folder and version but not layout.vocabularyFile, so the layout
  // and the version must belong together.
  models.vocabulary = rivulet::AsrModels::loadVocabulary(folder, version);
  models.version = version;
  return models;
}

// targets has to hold exactly one token for the reshape to [1, 1, 1]. An h_in of zeros comes back
// as ones, and as twos when fed in again.
std::filesystem::path writeCountingDecoder(const std::filesystem::path& folder, std::int64_t layers) {
  return writeTorchScriptModel(folder, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    token = inputs["targets"].float().reshape([1, 1, 1])
    decoder = torch.cat([token, torch.zeros([1, 639, 1])], 1)
    return {"decoder": decoder, "h_out": inputs["h_in"] + 1.0, "c_out": inputs["c_in"].clone()}
)",
                                        .description = decoderDescription(layers)});
}

// Traced from frame 0, a blank with duration 2 leads to frame 2, where 17 and then 23 come out;
// frame 3 leads to 3 + 4 = 7, and frame 7 to 7 + 3 = 10. Both answers at frame 2 have duration 0,
// and 23 as the last token brings 17 again, so the decoding itself has to move on from there.
std::filesystem::path writeWorkedExampleJoint(const std::filesystem::path& folder, std::int64_t hiddenSize,
                                              std::int64_t blankId, bool withSteps) {
  std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return self.answer(int(inputs["encoder_step"][0, 0, 0].item()), int(inputs["decoder_step"][0, 0, 0].item()))

def answer(self, frame: int, last: int) -> Dict[str, Tensor]:
    token = BLANK
    duration = 1
    if frame == 0:
        duration = 2
    elif frame == 2 and last != 17:
        token = 17
        duration = 0
    elif frame == 2:
        token = 23
        duration = 0
    elif frame == 3:
        duration = 4
    elif frame == 7:
        duration = 3
    return {"token_id": torch.tensor([[[token]]]).int(),
            "token_prob": torch.tensor([[[0.75]]]).float(),
            "duration": torch.tensor([[[duration]]]).int()}
)";
  source.replace(source.find("BLANK"), 5, std::to_string(blankId));
  ModelDescription description = jointDescription(hiddenSize);
  // project handles whichever inputs are present, so encoder and decoder can be projected in
  // separate calls; an encoder output [1, hidden, frames] becomes [frames, 2]. decide reads row 0
  // only, so the frame to decide has to be there.
  if (withSteps) {
    // Each projection keeps element 0 of its input (the frame index, the last token) and
    // adds a zero, so the decision reads what the whole joint reads.
    source += R"(
def project(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    projected: Dict[str, Tensor] = {}
    if "encoder" in inputs:
        first = inputs["encoder"][0, 0, :].reshape([-1, 1])
        projected["encoder_projection"] = torch.cat([first, torch.zeros_like(first)], 1)
    if "decoder" in inputs:
        projected["decoder_projection"] = torch.cat([inputs["decoder"].reshape([-1])[0:1], torch.zeros([1])]).reshape([1, 2])
    return projected

def decide(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return self.answer(int(inputs["encoder_projection"][0, 0].item()), int(inputs["decoder_projection"][0, 0].item()))
)";
    description.functions = {"project", "decide"};
  }
  return writeTorchScriptModel(folder, {.source = source, .description = description});
}

MultiArray frameIndexEncoderOutput(std::int64_t frames, std::int64_t hiddenSize, bool timeMajor) {
  MultiArray output(timeMajor ? std::vector<std::int64_t>{1, frames, hiddenSize}
                              : std::vector<std::int64_t>{1, hiddenSize, frames},
                    MultiArrayDataType::float32);
  for (std::int64_t t = 0; t < frames; ++t) {
    // The frame number goes into hidden element 0, whose index comes last in time-major order and
    // in the middle otherwise: frame 5 is written at [0, 5, 0] or [0, 0, 5].
    output.setValue(timeMajor ? std::initializer_list<std::int64_t>{0, t, 0}
                              : std::initializer_list<std::int64_t>{0, 0, t},
                    static_cast<double>(t));
  }
  return output;
}

}  // namespace testing_support::parakeet
