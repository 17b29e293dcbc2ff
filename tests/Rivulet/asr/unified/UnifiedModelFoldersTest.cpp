// Both Parakeet Unified engines, made by the variant factory, transcribe a WAV file end to
// end on a tiny TorchScript set in their folder layout. The encoder marks the frames where
// a sound starts with the count of starts so far; the joint says that word once.
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/StreamingModelVariant.hpp"
#include "Rivulet/asr/unified/StreamingUnifiedAsrManager.hpp"
#include "Rivulet/asr/unified/UnifiedAsrManager.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioWAV.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using namespace testing_support::tiny_models;

// Normalised mel: a frame holds sound when some bin stands well above its mean.
const char* kEncoder = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["mel"]
    frames = mel.shape[2] // 8
    loud = torch.amax(mel[:, :, 0:frames * 8].reshape([1, 128, frames, 8]), dim=[1, 3]) > 1.0
    sound = loud.float().reshape([frames])
    before = torch.cat([torch.zeros([1]), sound[0:frames - 1]])
    onsets = sound * (1.0 - before)
    encoded = onsets * torch.cumsum(onsets, dim=0)
    return {"encoder": encoded.reshape([1, 1, frames]), "encoder_length": inputs["mel_length"] // 8}
)";

void writeSet(const std::filesystem::path& folder, const std::string& encoderFile) {
  writeTorchScriptModel(
      folder / encoderFile,
      {.source = kEncoder,
       .description = {.inputs = {{"mel", f32, {1, 128, -1}}, {"mel_length", i32, {1}}},
                       .outputs = {{"encoder", f32, {1, 1, -1}}, {"encoder_length", i32, {1}}}}});
  writeTokenEchoDecoder(folder / "parakeet_unified_decoder.mlmodelc", 2);
  writeTorchScriptModel(
      folder / "parakeet_unified_joint_decision_single_step.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frame = inputs["encoder_step"].reshape([1])
    last = inputs["decoder_step"].reshape([1])
    fresh = ((frame > 0.5) & (last != frame)).int()
    return {"token_id": fresh * frame.int() + (1 - fresh) * 1024, "token_prob": fresh.float()}
)",
       .description = {.inputs = {{"encoder_step", f32, {1, 1, 1}}, {"decoder_step", f32, {1, 1, 1}}},
                       .outputs = {{"token_id", i32, {1}}, {"token_prob", f32, {1}}}}});
  writeFile(folder / "vocab.json", R"({"1": "\u2581one", "2": "\u2581two", "3": "\u2581three"})");
}

// Three sounds, each 320 ms after 400 ms of silence, read back from a WAV file.
std::vector<float> recording(const TemporaryDirectory& directory) {
  const std::vector<float> samples = segments(".....HHHH.....HHHH.....HHHH.....");
  const auto bytes = AudioWAV::data(samples, 16000, false);
  writeFile(directory / "clip.wav", std::string(bytes.begin(), bytes.end()));
  return AudioConverter().resampleAudioFile(directory / "clip.wav");
}

TEST(UnifiedModelFoldersTest, FactoryEnginesTranscribeAWavFile) {
  const TemporaryDirectory directory;
  const auto folder = directory / "parakeet-unified-en-0.6b";
  writeSet(folder, "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc");
  writeSet(folder, "parakeet_unified_encoder_int8.mlmodelc");
  const std::vector<float> samples = recording(directory);
  const platform::ModelConfiguration configuration{.threadCount = 1};

  const auto live =
      StreamingModelVariant(StreamingModelVariant::parakeetUnified2080ms).createManager(configuration);
  dynamic_cast<StreamingUnifiedAsrManager&>(*live).loadModels(folder);
  std::vector<std::string> partials;
  live->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  for (std::size_t at = 0; at < samples.size(); at += 4000) {
    const std::size_t count = std::min<std::size_t>(4000, samples.size() - at);
    live->appendAudio(pcm(std::span(samples).subspan(at, count)));
    live->processBufferedAudio();
  }
  EXPECT_EQ(live->finish(), "one two three");
  EXPECT_EQ(partials.front(), "one");

  const auto offline =
      StreamingModelVariant(StreamingModelVariant::parakeetUnifiedOffline15s).createManager(configuration);
  dynamic_cast<UnifiedAsrManager&>(*offline).loadModels(folder);
  offline->appendAudio(pcm(samples));
  EXPECT_EQ(offline->finish(), "one two three");
}

}  // namespace
}  // namespace rivulet
