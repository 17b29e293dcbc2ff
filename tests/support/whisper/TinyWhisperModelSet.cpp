/*
 * Writes three small TorchScript models and a tokenizer into one folder, so that decoding gives a
 * text chosen by the caller. Audio passes through the mel model and the encoder with real
 * arithmetic, but the decoder looks up its answer by cache position alone. The frame count derived
 * from the window size ties the models together: the mel output, the encoder's input and output
 * and the decoder's encoder input must all declare the same one.
 */
#include "tests/support/whisper/TinyWhisperModelSet.hpp"

#include <vector>

#include "tests/Susurra/tokenizer/WhisperTokenizerFiles.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace testing_support::whisper {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Text bytes serve as their own token ids, 0 to 255, so these lie above them. The highest, 269, is
// the last id of the vocabulary of 270.
constexpr std::int64_t kEndOfText = 257, kEnglish = 259, kTranscribe = 264;
constexpr std::int64_t kFirstTime = 268, kSecondTime = 269;
// The script sources below repeat these sizes as the literals 4 and 8; change both together.
constexpr std::int64_t kMelBins = 4, kEmbed = 8;

void writeMel(const std::filesystem::path& folder, std::int64_t windowSamples) {
  // One frame covers 160 samples, so a window of 16000 gives 100 frames.
  const std::int64_t frames = windowSamples / 160;
  // The 1e-10 keeps the logarithm finite: a silent frame comes out as -10. The single row of
  // energies is then repeated for the 4 bins.
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frames = inputs["audio"].reshape([-1, 160])
    energy = torch.log10((frames * frames).mean(1) + 1e-10)
    return {"melspectrogram_features": energy.reshape([1, 1, 1, -1]).repeat([1, 4, 1, 1])}
)";
  writeTorchScriptModel(
      folder / "MelSpectrogram.mlmodelc",
      {.source = source,
       .description = {
           .inputs = {{"audio", MultiArrayDataType::float32, {windowSamples}}},
           .outputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, kMelBins, 1, frames}}}}});
}

void writeEncoder(const std::filesystem::path& folder, std::int64_t frames) {
  MultiArray weight({kEmbed, kMelBins}, MultiArrayDataType::float32);
  // Cycles through -0.25, -0.125, 0, 0.125 and 0.25. Since a row has 4 weights and the cycle 5,
  // neighbouring rows start at different points and neighbouring channels differ.
  for (std::int64_t i = 0; i < kEmbed * kMelBins; ++i) weight.setValue(i, 0.125 * (i % 5) - 0.25);
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["melspectrogram_features"].reshape([4, -1])
    return {"encoder_output_embeds": torch.matmul(self.weight, mel).reshape([1, 8, 1, -1])}
)";
  writeTorchScriptModel(
      folder / "AudioEncoder.mlmodelc",
      {.source = source,
       .description =
           {.inputs = {{"melspectrogram_features", MultiArrayDataType::float32, {1, kMelBins, 1, frames}}},
            .outputs = {{"encoder_output_embeds", MultiArrayDataType::float32, {1, kEmbed, 1, frames}}}},
       .attributes = {{"weight", weight}}});
}

void writeDecoder(const std::filesystem::path& folder, const std::string& text, std::int64_t frames) {
  // script[p] is the token the decoder favours after the token at cache position p: the
  // language after the start of transcript, the task, the first timestamp, the text, the
  // closing timestamp, then the end of text for good.
  std::vector<std::int64_t> script = {kEnglish, kTranscribe, kFirstTime};
  // Reading the text as unsigned char keeps ids from going negative: byte 0xC3 becomes 195, not
  // -61.
  for (unsigned char byte : text) script.push_back(byte);
  script.push_back(kSecondTime);
  // "Hi" gives 259, 264, 268, 72, 105, 269 and then 257 from position 6 to 223. Four entries are
  // taken besides the text, so up to 219 bytes leave room for at least one end of text; resize
  // cuts off whatever exceeds the cache length.
  script.resize(kCacheLength, kEndOfText);
  MultiArray table({kCacheLength}, MultiArrayDataType::int64);
  for (std::int64_t i = 0; i < kCacheLength; ++i) table.setValue(i, static_cast<double>(script[i]));
  MultiArray vocabulary({kVocabularySize}, MultiArrayDataType::int64);
  // Holds 0 to 269 in order, so comparing it with the favoured id marks exactly one entry.
  for (std::int64_t i = 0; i < kVocabularySize; ++i) vocabulary.setValue(i, static_cast<double>(i));

  // The favoured token gets a logit of 10 and the others 0. The clamp keeps the lookup inside the
  // script, its 223 being kCacheLength - 1, and 270 repeats kVocabularySize. The cache updates can
  // be zeros because no step reads the caches.
  const std::string source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    position = inputs["cache_length"].long().reshape([1]).clamp(0, 223)
    favoured = torch.index_select(self.script, 0, position)
    logits = (self.vocabulary == favoured).half() * 10.0
    update = torch.zeros([1, 8, 1, 1]).half()
    return {"logits": logits.reshape([1, 1, 270]), "key_cache_updates": update, "value_cache_updates": update}
)";
  writeTorchScriptModel(
      folder / "TextDecoder.mlmodelc",
      {.source = source,
       .description =
           {.inputs = {{"input_ids", MultiArrayDataType::int32, {1}},
                       {"cache_length", MultiArrayDataType::int32, {1}},
                       {"key_cache", MultiArrayDataType::float16, {1, kEmbed, 1, kCacheLength}},
                       {"value_cache", MultiArrayDataType::float16, {1, kEmbed, 1, kCacheLength}},
                       {"kv_cache_update_mask", MultiArrayDataType::int32, {1, kCacheLength}},
                       {"encoder_output_embeds", MultiArrayDataType::float32, {1, kEmbed, 1, frames}},
                       {"decoder_key_padding_mask", MultiArrayDataType::float16, {1, kCacheLength}}},
            .outputs = {{"logits", MultiArrayDataType::float16, {1, 1, kVocabularySize}},
                        {"key_cache_updates", MultiArrayDataType::float16, {1, kEmbed, 1, 1}},
                        {"value_cache_updates", MultiArrayDataType::float16, {1, kEmbed, 1, 1}}}},
       .attributes = {{"script", table}, {"vocabulary", vocabulary}}});
}

}  // namespace

void writeTinyWhisperModelSet(const std::filesystem::path& folder, const std::string& text,
                              std::int64_t windowSamples) {
  const std::int64_t frames = windowSamples / 160;
  writeMel(folder, windowSamples);
  writeEncoder(folder, frames);
  writeDecoder(folder, text, frames);
  susurra::test::writeWhisperTokenizer(folder);
}

}  // namespace testing_support::whisper
