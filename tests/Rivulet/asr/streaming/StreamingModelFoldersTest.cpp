// Both recognizers end to end on tiny TorchScript model sets written in their folder
// layouts. The encoder numbers the frames where sound starts (its caches carry the count
// and whether the last frame held sound) and marks silent frames; the joint says a word at
// each start and, for the end-of-utterance model, the end-of-utterance token on silence.
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using namespace testing_support::tiny_models;
using testing_support::TorchScriptModel;

// One element, matching the [1] shape the encoder scripts reduce to; they read it as
// self.threshold through the model's attributes.
platform::MultiArray threshold() { return floats({1}, soundThreshold()); }

// Every id from 1 to 19 is the word.
void writeVocabulary(const std::filesystem::path& file) {
  std::string json = "{";
  for (int id = 1; id < 20; ++id)
    json += (id > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"\\u2581word\"";
  writeFile(file, json + "}");
}

// Writes the four files of the set, with models that agree on one code for a frame: a positive
// number is a sound start, 0 is sound going on and -1 is silence.
void writeEouSet(const std::filesystem::path& folder) {
  // The last 16 mel columns make two frames of 8, and the max() stops a shorter input from giving
  // a negative start, which would count from the end. From a count of 0 after silence, two
  // sounding frames give [1, 0]: the first is start 1, the second continues it. Silence then sound
  // gives [-1, 1]. s1 fills new_pre_cache so that the next chunk knows whether its first frame
  // continues a sound, and n1 carries the count on.
  writeTorchScriptModel(folder / "streaming_encoder.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["audio_signal"]
    end = mel.size(2)
    s0 = (torch.amax(mel[:, :, max(end - 16, 0):end - 8]) > self.threshold).float().reshape([1])
    s1 = (torch.amax(mel[:, :, end - 8:end]) > self.threshold).float().reshape([1])
    previous = inputs["pre_cache"][0, 0, 0].reshape([1])
    n = inputs["cache_last_channel_len"].float()
    o0 = s0 * (1.0 - previous)
    o1 = s1 * (1.0 - s0)
    n0 = n + o0
    n1 = n0 + o1
    frames = torch.cat([o0 * n0 - (1.0 - s0), o1 * n1 - (1.0 - s1)]).reshape([1, 1, 2])
    return {"encoded_output": frames, "new_pre_cache": torch.zeros_like(inputs["pre_cache"]) + s1,
            "new_cache_last_channel": inputs["cache_last_channel"],
            "new_cache_last_time": inputs["cache_last_time"],
            "new_cache_last_channel_len": n1.int()}
)",
                         .description = {.inputs = {{"audio_signal", f32, {1, 128, -1}},
                                                    {"audio_length", i32, {1}},
                                                    {"pre_cache", f32, {1, 128, 9}},
                                                    {"cache_last_channel", f32, {17, 1, 70, 512}},
                                                    {"cache_last_time", f32, {17, 1, 512, 8}},
                                                    {"cache_last_channel_len", i32, {1}}},
                                         .outputs = {{"encoded_output", f32, {1, 1, 2}},
                                                     {"new_pre_cache", f32, {1, 128, 9}},
                                                     {"new_cache_last_channel", f32, {17, 1, 70, 512}},
                                                     {"new_cache_last_time", f32, {17, 1, 512, 8}},
                                                     {"new_cache_last_channel_len", i32, {1}}}},
                         .attributes = {{"threshold", threshold()}}});
  // Echoing the target gives the joint the last token as decoder_step, which it needs to tell a
  // new start from one already said.
  writeTokenEchoDecoder(folder / "decoder.mlmodelc", 1);
  // The flags act as switches, and at most one of them is 1. Frame 2 after token 1 gives 2; asked
  // again with token 2, the same frame gives 1026, so each start is said once. Frame -1 gives
  // 1024. Numbering the starts matters here: with one fixed id, the second word would equal the
  // last token and be held back.
  writeTorchScriptModel(
      folder / "joint_decision.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frame = inputs["encoder_step"].reshape([1])
    last = inputs["decoder_step"].reshape([1])
    silence = (frame < -0.5).int()
    fresh = ((frame > 0.5) & (last != frame)).int()
    token = silence * 1024 + fresh * frame.int() + (1 - silence) * (1 - fresh) * 1026
    return {"token_id": token}
)",
       .description = {.inputs = {{"encoder_step", f32, {1, 1, 1}}, {"decoder_step", f32, {1, 1, 1}}},
                       .outputs = {{"token_id", i32, {1}}}}});
  writeVocabulary(folder / "vocab.json");
}

void writeNemotronSet(const std::filesystem::path& folder) {
  // These values must fit the models below: 9 cached plus 16 new mel frames make 25, ids 0 to 19
  // plus blank 20 make the joint's 21 logits, and the cache and hidden sizes repeat the declared
  // shapes.
  writeFile(folder / "metadata.json",
            R"({"chunk_ms": 160, "chunk_mel_frames": 16, "pre_encode_cache": 9, "total_mel_frames": 25,
                "vocab_size": 20, "blank_idx": 20, "encoder_dim": 1, "decoder_hidden": 2, "decoder_layers": 1,
                "cache_channel_shape": [1, 1, 2, 2], "cache_time_shape": [1, 1, 2, 2]})");
  // Works like the other set's encoder, but silent frames are 0, the same as continuing sound,
  // since nothing here ends an utterance. Reading only the last 16 of 25 columns skips the 9
  // cached ones, so old sound isn't counted again. The flag for the last frame travels in
  // cache_time and the count in cache_len.
  writeTorchScriptModel(folder / "encoder" / "encoder_int8.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    mel = inputs["mel"]
    end = mel.size(2)
    s0 = (torch.amax(mel[:, :, max(end - 16, 0):end - 8]) > self.threshold).float().reshape([1])
    s1 = (torch.amax(mel[:, :, end - 8:end]) > self.threshold).float().reshape([1])
    previous = inputs["cache_time"][0, 0, 0, 0].reshape([1])
    n = inputs["cache_len"].float()
    o0 = s0 * (1.0 - previous)
    o1 = s1 * (1.0 - s0)
    n0 = n + o0
    n1 = n0 + o1
    frames = torch.cat([o0 * n0, o1 * n1]).reshape([1, 1, 2])
    return {"encoded": frames, "cache_channel_out": inputs["cache_channel"],
            "cache_time_out": torch.zeros_like(inputs["cache_time"]) + s1, "cache_len_out": n1.int()}
)",
                         .description = nemotronEncoderDescription({1, 128, -1}),
                         .attributes = {{"threshold", threshold()}}});
  // The hidden state is passed through unchanged, so the decoder's output depends on the token
  // alone.
  writeNemotronDecoder(folder / "decoder.mlmodelc", R"(inputs["h_in"])");
  // Both decoder rows hold the last token, so the first is enough. The result is one-hot over 21
  // ids: frame 2 after token 1 peaks at 2, while a repeat or a 0 frame peaks at the blank, 20.
  writeTorchScriptModel(folder / "joint.mlmodelc",
                        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    frame = inputs["encoder"].reshape([1])
    last = inputs["decoder"].reshape([2])[0:1]
    fresh = ((frame > 0.5) & (last != frame)).long()
    token = fresh * frame.long() + (1 - fresh) * 20
    return {"logits": (torch.arange(21) == token).float().reshape([1, 1, 1, 21])}
)",
                         .description = {.inputs = {{"encoder", f32, {1, 1, 1}}, {"decoder", f32, {1, 2, 1}}},
                                         .outputs = {{"logits", f32, {1, 1, 1, 21}}}}});
  writeVocabulary(folder / "tokenizer.json");
}

TEST(StreamingModelFoldersTest, TheEndOfUtteranceSetTranscribesAndEndsEachUtterance) {
  const TemporaryDirectory parent;
  const auto folder = parent / "parakeet-eou-streaming" / "160ms";
  writeEouSet(folder);
  StreamingEouAsrManager recognizer(platform::ModelConfiguration{.threadCount = 1}, StreamingChunkSize::ms160,
                                    320);
  recognizer.loadModels(folder);
  std::vector<std::string> ends;
  recognizer.setEouCallback([&](const std::string& text) { ends.push_back(text); });
  // A frame hears 200 samples past its segment and 40 before the one before: three silent
  // segments part two words.
  const std::vector<float> utterance = segments("HH...H.........");
  // The second round feeds the same recognizer again, so text left over from the first would show
  // up in its transcript.
  for (int round = 0; round < 2; ++round) {
    recognizer.appendAudio(pcm(utterance));
    recognizer.processBufferedAudio();
    EXPECT_EQ(recognizer.finish(), "word word") << round;
  }
  // One entry a round: the callback has to fire exactly once for each utterance, with its full
  // text, despite the many silent frames at the end.
  EXPECT_EQ(ends, (std::vector<std::string>{"word word", "word word"}));
}

TEST(StreamingModelFoldersTest, TheEnglishSetTranscribesChunksAndTheTail) {
  const TemporaryDirectory parent;
  const auto folder = parent / "nemotron-streaming" / "560ms";
  writeNemotronSet(folder);
  StreamingNemotronAsrManager recognizer(platform::ModelConfiguration{.threadCount = 1},
                                         NemotronChunkSize::ms560);
  recognizer.loadModels(folder);
  // The expected name follows chunk_ms in the metadata, 160, although the constructor is given
  // ms560 and the folder is called 560ms.
  EXPECT_EQ(recognizer.displayName(), "Nemotron 0.6B (160ms)");
  std::vector<std::string> partials;
  recognizer.setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  // Nine segments of 1280 and one of 600 make 12120 samples: four chunks of 2560 and 1880 left
  // over. The third word's tone lies wholly in that remainder, so it is heard only if the short
  // tail is processed as well.
  recognizer.appendAudio(pcm(segments("HH...H...H", 600)));
  recognizer.processBufferedAudio();
  EXPECT_EQ(recognizer.finish(), "word word word");
  // Partials are cumulative and come once for each new word; chunks that add no word must not
  // repeat the text.
  EXPECT_EQ(partials, (std::vector<std::string>{"word", "word word", "word word word"}));
}

}  // namespace
}  // namespace rivulet
