// The multilingual recognizer end to end on a tiny TorchScript set in its folder layout. The
// encoder gives every frame with sound the prompt id it was given (-1 for silence); the
// joint says the word w<prompt mod 16> at a frame with sound unless it was the last token,
// and a comma at the first silent frame after a word.
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;
using streaming_test::nemotronEncoderDescription;
using streaming_test::writeNemotronDecoder;
using namespace testing_support::tiny_models;

void writeModels(const std::filesystem::path& folder) {
  writeTorchScriptModel(folder / "encoder.mlpackage",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["mel"]
    s0 = (torch.amax(mel[:, :, 9:17]) > -5.0).float().reshape([1])
    s1 = (torch.amax(mel[:, :, 17:25]) > -5.0).float().reshape([1])
    p = inputs["prompt_id"].float()
    frames = torch.cat([s0 * p - (1.0 - s0), s1 * p - (1.0 - s1)]).reshape([1, 1, 2])
    return {"encoded": frames, "cache_channel_out": inputs["cache_channel"],
            "cache_time_out": inputs["cache_time"], "cache_len_out": inputs["cache_len"]}
)",
                         .description = nemotronEncoderDescription({1, 8, 25}, {{"prompt_id", i32, {1}}})});
  writeNemotronDecoder(folder / "decoder.mlmodelc", R"(inputs["h_in"] + 1.0)");
  writeTorchScriptModel(folder / "joint.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    e = inputs["encoder"].reshape([1])
    last = inputs["decoder"].reshape([-1])[0:1]
    word = torch.remainder(e, 16.0)
    emitWord = ((e > 0.0) & (last != word)).float()
    emitComma = ((e < 0.0) & (last < 16.0)).float()
    index = emitWord * word + emitComma * 19.0 + (1.0 - emitWord - emitComma) * 20.0
    classes = torch.arange(21).float().reshape([1, 1, 1, 21])
    return {"logits": (classes == index.reshape([1, 1, 1, 1])).float()}
)",
                         .description = {.inputs = {{"encoder", f32, {1, 1, 1}}, {"decoder", f32, {1, 2, 1}}},
                                         .outputs = {{"logits", f32, {1, 1, 1, 21}}}}});
}

TEST(StreamingNemotronMultilingualModelSetTest, AForcedLanguageStreamsItsWordsThroughResetsAndFinish) {
  MultilingualModels layout(std::set<std::string>{});  // metadata and tokenizer only
  writeModels(layout.folder());
  StreamingNemotronMultilingualAsrManager recognizer;
  recognizer.setForcedPrefix(true);
  recognizer.setLanguage("fr");
  recognizer.loadModels(layout.folder());
  EXPECT_TRUE(std::filesystem::exists(layout.folder() / "encoder.mlmodelc" / "model.pt"));  // compiled once
  EXPECT_EQ(recognizer.promptId(), 5);
  recognizer.reset();  // seeds the decoder with <fr>
  EXPECT_EQ(recognizer.detectedLanguage(), "fr");

  recognizer.process(windows("..HH"));
  // The last sound arrives in a part chunk: finish decodes it.
  recognizer.process(windows("...."));
  recognizer.process(loud(1000));
  EXPECT_EQ(recognizer.finish(), "w5, w5,");
  EXPECT_EQ(recognizer.lastDecodeStats().detectedLanguage, "fr");

  recognizer.setLanguage("de");
  recognizer.process(windows("HH"));
  EXPECT_EQ(recognizer.finish(), "w4");

  recognizer.cleanup();
  recognizer.loadModels(layout.folder());  // keeps the language: prompt 4
  recognizer.reset();
  recognizer.process(windows("H..H"));
  EXPECT_EQ(recognizer.finish(), "w4, w4");
  EXPECT_EQ(recognizer.lastDecodeStats().processedChunks, 2);
}

// The encoder's output backings take every encoding it makes in place; the encoding kept
// for the next chunk is never one of them, even when a rescue pass encodes in between.
TEST(StreamingNemotronMultilingualModelSetTest, TheEncodingKeptForTheNextChunkIsNotOverwritten) {
  MultilingualModels models({"decoder_joint_argmax"});
  models.replace("encoder", {.outputs = {{"encoded", f32, {1, 1, 2}},
                                         {"cache_channel_out", f32, {1, 1, 2, 2}},
                                         {"cache_time_out", f32, {1, 1, 2, 2}},
                                         {"cache_len_out", i32, {1}}}});
  models.byCall = true;
  // Calls 0 to 3: chunk 0 and the look-aheads of chunks 1 to 3; chunk 2's close of the
  // blank span runs the rescue's calls 4 to 7 while chunk 3's encoding waits.
  models.script = [](int call, int frame) {
    return call == 3 && frame == 0 ? std::vector<int>{3} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  recognizer->process(windows("..HH...."));
  EXPECT_EQ(recognizer->counters().detectedBlankSpanCount, 1);
  EXPECT_EQ(models.encoderCalls, 8);
  EXPECT_EQ(recognizer->finish(), "w3");
}

}  // namespace
}  // namespace rivulet
