/*
 * Runs the Nemotron streaming recognizer against scripted encoder, decoder and joint models, so
 * that the text, token times and buffer sizes can be worked out by hand. Audio goes from feed()
 * into the recognizer's buffer and is cut into chunks; the fake encoder turns a chunk into
 * numbered frames, and the fake joint looks up the tokens for such a number. The caches the
 * encoder returns carry the chunk number, so a test can see which state a chunk was decoded with.
 * The fakes point back into their NemotronModels object, which therefore has to outlive the
 * recognizer using them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"
#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "tests/Rivulet/asr/streaming/StreamingFakeModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using namespace streaming_test;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// The vocabulary holds ids 0 to 19, so the blank is the 21st class, which is why the joint's
// one-hot output is 21 wide.
constexpr int kBlank = 20;
constexpr std::size_t kChunk = 2560;       // 16 mel frames
constexpr std::size_t kFirstChunk = 1280;  // 9 mel frames: one, and one encoder frame's 8

// A model folder of scripted models with chunks of 160 ms (16 new mel frames after 9 cached
// ones; the first chunk, 9 frames, alone) and two encoder frames per chunk. The encoder numbers its chunks
// through the channel cache it hands back and gives frame t of chunk c the value 100 c + t; the joint emits
// the tokens `script(c, t)` one after another on that frame, then the blank.
class NemotronModels {
 public:
  // `trueLength`: the encoder takes a stream's last chunk at its true length and gives one
  // frame per 8 new mel frames begun (one more on a stream's first chunk).
  explicit NemotronModels(bool trueLength = false) {
    // The total of 25 mel frames is the 9 cached ones plus 16 new ones. An encoder width of 1 lets
    // a frame be a single number, which the joint reads back as a scalar.
    writeFile(directory_ / "metadata.json",
              R"({"chunk_ms": 160, "chunk_mel_frames": 16, "pre_encode_cache": 9, "total_mel_frames": 25,
                  "vocab_size": 20, "blank_idx": 20, "encoder_dim": 1, "decoder_hidden": 2, "decoder_layers": 1,
                  "cache_channel_shape": [1, 1, 2, 2], "cache_time_shape": [1, 1, 2, 2]})");
    // Each piece starts with the word mark U+2581, so tokens 1 and 2 decode to "w1 w2" with the
    // space coming from the second piece's mark.
    std::string vocab = "{";
    for (int id = 0; id < 20; ++id)
      vocab += (id ? ", \"" : "\"") + std::to_string(id) + "\": \"\\u2581w" + std::to_string(id) + "\"";
    writeFile(directory_ / "tokenizer.json", vocab + "}");
    files.add("encoder_int8.mlmodelc",
              scripted(
                  [this, trueLength](const platform::FeatureProvider& input) {
                    // The input is copied before it is recorded, so the tests compare what the
                    // encoder got in this call even if the tensor's storage is written again
                    // later.
                    const platform::MultiArray mel = input.featureValue("mel")->copy();
                    // A new stream has a zero cache and so counts as chunk 0. Each answer returns
                    // the number plus one, but it takes effect only if the recognizer keeps the
                    // returned cache, so a retried chunk gets its old number again.
                    const int chunk = static_cast<int>(scalar(input, "cache_channel"));
                    cacheLenSeen.push_back(scalar(input, "cache_len"));
                    melSeen.push_back(mel);
                    // The inputs are recorded before this point, so a failed attempt shows up in
                    // melSeen and cacheLenSeen too. The count includes the load's probe as call 0,
                    // and the default of -1 matches no call.
                    if (encoderCalls++ == failEncoderAt) throw std::runtime_error("encoder failed");
                    // Encoder frame t reads the mel frames up to 8 (t + 1) from the input's end.
                    const std::int64_t frames = mel.shape()[2];
                    // With a cache length above 0 the first 9 columns are cached frames. On a
                    // stream's first chunk just one column is set aside, and that column earns the
                    // extra output below: 9 frames give 8 / 8 + 1 = 2 outputs, 7 frames give (6 +
                    // 7) / 8 + 1 = 2, and a later input of 15 gives (6 + 7) / 8 = 1.
                    const std::int64_t fresh = scalar(input, "cache_len") > 0 ? frames - 9 : frames - 1;
                    const int outputs =
                        trueLength ? static_cast<int>(fresh + 7) / 8 + (fresh == frames - 1) : 2;
                    platform::MultiArray encoded = floats({1, 1, outputs}, 0);
                    // For a full input of 25 frames, output 0 covers mel frames 9 to 16 and output
                    // 1 covers 17 to 24, which leaves the cached frames out.
                    for (int t = 0; t < outputs; ++t)
                      encoded.setValue(t, byLoudness ? loudness(mel, frames - 16 + 8 * t, frames - 8 + 8 * t)
                                                     : 100 * chunk + t);
                    // The counter has already been raised, so 1 means the first call, the probe
                    // made by loadModels.
                    if (probeOutput && encoderCalls == 1) encoded = *probeOutput;
                    platform::FeatureDictionary out{{"encoded", encoded},
                                                    {"cache_channel_out", floats({1, 1, 2, 2}, chunk + 1.0f)},
                                                    {"cache_time_out", floats({1, 1, 2, 2}, 0)}};
                    if (withCacheLenOut)
                      out["cache_len_out"] = int32s({1}, static_cast<int>(scalar(input, "cache_len")) + 1);
                    return out;
                  },
                  trueLength ? takingTheLastChunkAtTrueLength() : platform::ModelDescription{}));
    files.add("decoder.mlmodelc", scripted([this](const platform::FeatureProvider& input) {
                ++decoderCalls;
                platform::MultiArray out = floats({1, 2, 1}, 0);
                // The decoder output carries the token it was fed. That is how the joint learns
                // which token came last without keeping state of its own.
                out.setValue(0, scalar(input, "token"));
                return platform::FeatureDictionary{
                    {"decoder_out", out},
                    {"h_out", floats({1, 1, 2}, static_cast<float>(scalar(input, "h_in") + 1))},
                    {"c_out", floats({1, 1, 2}, 0)}};
              }));
    files.add("joint.mlmodelc", scripted([this](const platform::FeatureProvider& input) {
                // An unset std::function throws when called, so it is tested first. The hook is
                // asked before next() runs, so a failed step is not counted in jointCalls.
                if (failJoint && failJoint()) throw std::runtime_error("joint failed");
                return platform::FeatureDictionary{
                    {"logits", oneHot(21, next(static_cast<int>(scalar(input, "encoder")),
                                               static_cast<int>(scalar(input, "decoder"))))}};
              }));
  }

  // Picks the joint's answer for an encoder frame from the last token alone. The count per frame
  // value lets a test see how many decisions a frame took.
  int next(int value, int last) {
    ++jointCalls[value];
    if (byLoudness) {
      // Loud and quiet frames say their word once per run; silence is blank.
      const int token = value == 2 ? 1 : value == 1 ? 2 : kBlank;
      return token == last ? kBlank : token;
    }
    const std::vector<int> tokens = script ? script(value / 100, value % 100) : std::vector<int>{};
    std::size_t at = 0;
    // Continues after the place where the last token stands in the script. For {1, 2, 3}, a last
    // token of 2 gives 3, a last token of 3 gives the blank, and one not in the list starts at 1.
    // A script must therefore not repeat a token within a frame or open a frame with the token
    // emitted just before.
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i] == last) at = i + 1;
    return at < tokens.size() ? tokens[at] : kBlank;
  }

  // Asks for 560 ms on purpose while the metadata says 160 ms, so tests using this also show that
  // the metadata wins. The probe's recorded inputs are dropped here, but encoderCalls still counts
  // it.
  std::unique_ptr<StreamingNemotronAsrManager> recognizer() {
    auto recognizer =
        std::make_unique<StreamingNemotronAsrManager>(std::nullopt, NemotronChunkSize::ms560, files.loader());
    recognizer->loadModels(directory_.path());
    melSeen.clear();  // the load's probe
    cacheLenSeen.clear();
    return recognizer;
  }

  const std::filesystem::path& folder() const { return directory_.path(); }

  FakeModelFiles files;
  std::function<std::vector<int>(int chunk, int frame)> script;
  // Asked before each run of the separate joint model; returning true makes that run throw. The
  // fused model does not consult it.
  std::function<bool()> failJoint;
  bool byLoudness = false;
  bool withCacheLenOut = true;
  // Zero-based number of the encoder call that throws. Setting it to encoderCalls makes the next
  // call fail and the one after it succeed.
  int failEncoderAt = -1;
  int encoderCalls = 0;
  int decoderCalls = 0;
  std::optional<platform::MultiArray> probeOutput;
  // Keyed by the encoder frame's value, so frame 1 of chunk 2 is counted under 201.
  std::map<int, int> jointCalls;
  std::vector<platform::MultiArray> melSeen;
  std::vector<double> cacheLenSeen;

 private:
  TemporaryDirectory directory_;
};

// Only appends to the buffer; a test decodes by calling processBufferedAudio() or finish()
// afterwards.
void feed(StreamingNemotronAsrManager& recognizer, std::span<const float> samples) {
  recognizer.appendAudio(pcm(samples));
}
void feed(StreamingNemotronAsrManager& recognizer, std::size_t count) {
  feed(recognizer, std::vector<float>(count, 0.0f));
}

TEST(StreamingNemotronAsrManagerTest, WholeChunksAreDecodedAndTheRestStaysBuffered) {
  NemotronModels models;
  StreamingNemotronAsrManager unloaded(std::nullopt, NemotronChunkSize::ms560, models.files.loader());
  EXPECT_EQ(unloaded.displayName(), "Nemotron 0.6B (2240ms)");
  // process() on an unloaded recognizer throws and keeps none of the samples, whereas
  // appendAudio() accepts them before a load.
  EXPECT_THROW(unloaded.process(pcm(std::vector<float>(100))), ASRError);
  EXPECT_EQ(unloaded.bufferedSampleCount(), 0u);
  feed(unloaded, 100);
  EXPECT_EQ(unloaded.bufferedSampleCount(), 100u);

  auto recognizer = models.recognizer();
  EXPECT_EQ(recognizer->displayName(), "Nemotron 0.6B (160ms)");
  // A chunk is decoded once the 200 samples after it have arrived.
  EXPECT_EQ(recognizer->process(pcm(std::vector<float>(kFirstChunk + 199))), "");
  EXPECT_EQ(recognizer->processedChunks(), 0);
  // The buffer now holds 1279 + 200 + 2000 = 3479 samples. The first chunk takes 1280 and leaves
  // 2199, short of the 2760 that the next chunk and its lookahead need.
  EXPECT_EQ(recognizer->process(pcm(std::vector<float>(2000))), "");
  EXPECT_EQ(recognizer->processedChunks(), 1);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 199 + 2000);
  // Tops the buffer up to exactly 2760 samples, the smallest amount that releases the second
  // chunk. The 200 lookahead samples are not consumed, as they open the chunk after it.
  feed(*recognizer, kChunk + 200 - (199 + 2000));
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->processedChunks(), 2);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 200u);
}

// The encoder reads the whole stream's mel frames: the first chunk's nine alone, each later
// chunk's sixteen after the nine before them.
TEST(StreamingNemotronAsrManagerTest, ChunksReadTheStreamsFramesAfterTheCachedOnes) {
  NemotronModels models;
  auto recognizer = models.recognizer();
  const std::vector<float> audio = segments("HLLHL");
  feed(*recognizer, audio);
  recognizer->processBufferedAudio();
  ASSERT_EQ(models.melSeen.size(), 2u);
  AudioMelSpectrogram front(AudioMelSpectrogram::Settings{});
  // The reference is computed over the whole audio in one go and compared for exact equality, so
  // the chunked front end may not differ even by rounding at a chunk's edge.
  const AudioMelSpectrogram::FlatResult whole = front.computeFlat(audio);
  const auto wholeFrame = [&](std::int64_t m, std::int64_t frame) {
    return whole.mel[static_cast<std::size_t>(m * whole.numFrames + frame)];
  };
  ASSERT_EQ(models.melSeen[0].shape(), (std::vector<std::int64_t>{1, 128, 9}));
  ASSERT_EQ(models.melSeen[1].shape(), (std::vector<std::int64_t>{1, 128, 25}));
  for (std::int64_t m = 0; m < 128; m += 9) {
    for (std::int64_t column = 0; column < 9; ++column)
      ASSERT_EQ(models.melSeen[0].value({0, m, column}), wholeFrame(m, column)) << m << " " << column;
    // The second input starts again at stream frame 0, as its 9 cached frames are all of the first
    // chunk. Column and stream frame therefore have the same number in both inputs.
    for (std::int64_t column = 0; column < 25; ++column)
      ASSERT_EQ(models.melSeen[1].value({0, m, column}), wholeFrame(m, column)) << m << " " << column;
  }
}

TEST(StreamingNemotronAsrManagerTest, AFrameEmitsAtMostTenSymbolsAndTokensAreTimedByFrame) {
  NemotronModels models;
  models.script = [](int chunk, int frame) -> std::vector<int> {
    // Eleven tokens are scripted so that the limit of ten cuts one off. Token 11 must be lost, not
    // carried over to the next frame.
    if (chunk == 0 && frame == 0) return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    if (chunk == 1 && frame == 1) return {12};
    return {};
  };
  auto recognizer = models.recognizer();
  std::vector<std::string> partials;
  recognizer->setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  feed(*recognizer, 3 * kChunk);
  recognizer->processBufferedAudio();
  EXPECT_EQ(models.jointCalls[0], 10);  // no eleventh decision on frame 0
  EXPECT_EQ(models.jointCalls[1], 1);   // the next one is on frame 1, with the updated state
  const std::vector<TokenTiming> timings = recognizer->getTokenTimings();
  ASSERT_EQ(timings.size(), 11u);
  EXPECT_EQ(timings[9].tokenId, 10);
  EXPECT_EQ(timings[9].startTime, 0.0);
  // Token 12 is on frame 1 of chunk 1. With two frames in chunk 0 that is stream frame 3, so it
  // runs from 0.24 s to 0.32 s.
  EXPECT_DOUBLE_EQ(timings[10].startTime, 3 * 0.08);
  EXPECT_DOUBLE_EQ(timings[10].endTime, 4 * 0.08);
  EXPECT_EQ(timings[10].token, "\u2581w12");
  EXPECT_EQ(partials.size(), 2u);  // the blank chunk calls nothing
  EXPECT_EQ(partials.back(), "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w12");
}

TEST(StreamingNemotronAsrManagerTest, FinishDecodesEveryBufferedChunkAndTheStreamContinues) {
  NemotronModels models;
  models.script = [](int chunk, int frame) {
    return frame == 0 ? std::vector<int>{1 + chunk} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  // The 6400 samples are 1280 + 2560 + 2560, exactly three chunks. The third has no lookahead
  // after it, so finish() has to decode it without waiting.
  feed(*recognizer, 2 * kChunk + kChunk / 2);
  EXPECT_EQ(recognizer->finish(), "w1 w2 w3");
  EXPECT_EQ(recognizer->processedChunks(), 3);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 0u);
  EXPECT_EQ(recognizer->lastFinishTokenTimings().size(), 3u);
  EXPECT_TRUE(recognizer->getTokenTimings().empty());
  // With an empty buffer finish() runs no chunk. If it did, the single sample fed next would come
  // out as "w5" instead of "w4".
  EXPECT_EQ(recognizer->finish(), "");
  feed(*recognizer, 1);
  const auto [text, timings] = recognizer->finishWithTokenTimings();
  EXPECT_EQ(text, "w4");
  ASSERT_EQ(timings.size(), 1u);
  EXPECT_DOUBLE_EQ(timings[0].startTime, 6 * 0.08);  // times run from the stream's start
  // A reset also clears the encoder caches and the time base, so the next audio is chunk 0 again
  // and starts at 0.0, unlike after finish().
  recognizer->reset();
  feed(*recognizer, kChunk);
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->getTokenTimings().at(0).startTime, 0.0);
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1");
}

// The chunk a stream ends in: an encoder that takes it gets it at its true length after the
// cached frames, as the publisher runs a stream's last chunk, and the samples after its whole
// hops stay for the next utterance's chunk; one converted before gets it padded to a whole
// chunk. The next chunk's cached frames are the last the encoder read, zeros before the
// stream; token times count the encoder frames decoded.
TEST(StreamingNemotronAsrManagerTest, TheChunkAStreamEndsInRunsAtItsTrueLength) {
  // In the true-length rows 1000 samples hold six whole hops of 160, which leaves 40. That gives 7
  // mel frames at a stream's start and 9 + 6 = 15 later. The next start is the number of encoder
  // frames decoded so far: 2 + 2 + 1 = 5 in the second row, and 2 + 2 + 2 = 6 when the last chunk
  // is padded.
  const struct {
    const char* name;
    bool trueLength;
    std::size_t buffered;
    std::vector<std::int64_t> inputs;  // mel frames of each encoder input
    std::size_t left;
    double nextStart;
  } cases[] = {
      {"shorter than the first chunk", true, 1000, {7}, 40, 2 * 0.08},
      {"whole chunks, then six hops and a part",
       true,
       kFirstChunk + kChunk + 1000,
       {9, 25, 15},
       40,
       5 * 0.08},
      {"padded: shorter than the first chunk", false, 1000, {9}, 0, 2 * 0.08},
      {"padded: whole chunks, then a part", false, kFirstChunk + kChunk + 1000, {9, 25, 25}, 0, 6 * 0.08},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    NemotronModels models(row.trueLength);
    // Alternates tokens 1 and 2, because next() takes a token equal to the last one as already
    // emitted and would answer with the blank.
    models.script = [](int chunk, int frame) {
      return frame == 0 ? std::vector<int>{1 + chunk % 2} : std::vector<int>{};
    };
    auto recognizer = models.recognizer();
    std::vector<float> tone(row.buffered);
    // A tone instead of silence makes the cached frames differ from the zeros that stand for the
    // time before the stream.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    feed(*recognizer, tone);
    recognizer->processBufferedAudio();
    recognizer->finish();
    std::vector<std::int64_t> inputs;
    for (const auto& mel : models.melSeen) inputs.push_back(mel.shape()[2]);
    EXPECT_EQ(inputs, row.inputs);
    EXPECT_EQ(recognizer->bufferedSampleCount(), row.left);
    // Just enough for one more chunk, so a single token is timed and melSeen.back() is the input
    // that follows the stream's last chunk.
    feed(*recognizer, kChunk + StreamWindows::kLookaheadSamples);
    recognizer->processBufferedAudio();
    ASSERT_EQ(recognizer->getTokenTimings().size(), 1u);
    EXPECT_DOUBLE_EQ(recognizer->getTokenTimings()[0].startTime, row.nextStart);
    const platform::MultiArray& last = models.melSeen[row.inputs.size() - 1];
    const platform::MultiArray& next = models.melSeen.back();
    ASSERT_EQ(next.shape()[2], 25);
    const std::int64_t read = last.shape()[2];
    for (std::int64_t c = 0; c < 9; ++c)
      for (std::int64_t b = 0; b < 128; b += 31) {
        // After an input of 7 frames the first two cached columns are zeros and column 2 is its
        // frame 0 (7 - 9 + 2). After 15 frames, column 0 is frame 6.
        const double expected = c < 9 - read ? 0.0 : last.value({0, b, read - 9 + c});
        ASSERT_EQ(next.value({0, b, c}), expected) << c << " " << b;
      }
  }
}

TEST(StreamingNemotronAsrManagerTest, AFailedChunkLeavesNoTraceAndIsDecodedOnceOnRetry) {
  NemotronModels models;
  models.script = [](int chunk, int frame) { return std::vector<int>{1 + 2 * chunk + frame}; };
  auto recognizer = models.recognizer();
  int jointCalls = 0;
  // Chunk 0 takes four joint steps, a token and a blank on each of its two frames. Step 5 emits w3
  // and step 6 fails, so the chunk breaks off with a token already chosen.
  models.failJoint = [&] { return ++jointCalls == 6; };  // chunk 1, frame 0's closing blank
  feed(*recognizer, 2 * kChunk);
  EXPECT_THROW(recognizer->processBufferedAudio(), std::runtime_error);
  // The w3 of the broken chunk must not show, and just the first chunk's samples are gone.
  // Otherwise the retry would repeat a word or skip audio.
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2");
  EXPECT_EQ(recognizer->bufferedSampleCount(), 2 * kChunk - kFirstChunk);
  EXPECT_EQ(recognizer->getTokenTimings().size(), 2u);
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2 w3 w4");
  EXPECT_DOUBLE_EQ(recognizer->getTokenTimings().back().startTime, 3 * 0.08);
  models.failEncoderAt = models.encoderCalls;
  feed(*recognizer, kChunk);
  EXPECT_THROW(recognizer->processBufferedAudio(), std::runtime_error);
  recognizer->processBufferedAudio();
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2 w3 w4 w5 w6");
  // Each retry saw the caches the failed attempt saw; the stream starts with none cached.
  EXPECT_EQ(models.cacheLenSeen, (std::vector<double>{0, 1, 1, 2, 2}));
}

TEST(StreamingNemotronAsrManagerTest, AnEncoderWithoutALengthOutputKeepsTheLength) {
  NemotronModels models;
  // Without the output the recognizer has to keep the length it sent, here the starting 0, while
  // the other caches still move on.
  models.withCacheLenOut = false;
  auto recognizer = models.recognizer();
  feed(*recognizer, 3 * kChunk);
  recognizer->processBufferedAudio();
  EXPECT_EQ(models.cacheLenSeen, (std::vector<double>{0, 0, 0}));
}

TEST(StreamingNemotronAsrManagerTest, TheLoadProbeRefusesAnEncoderThatAnswersZeros) {
  // Negative zero counts as zero, while a tiny value or NaN counts as an answer. The value sits in
  // the middle of three elements, so a probe looking only at the first one would fail the loading
  // rows.
  const struct {
    float value;
    bool loads;
  } cases[] = {{0.0f, false}, {-0.0f, false}, {1e-30f, true}, {std::nanf(""), true}};
  for (const auto& row : cases) {
    NemotronModels models;
    models.probeOutput = floats({1, 1, 3}, 0);
    models.probeOutput->setValue(1, row.value);
    // Built by hand because recognizer() would clear melSeen, which is read below, and because the
    // load itself may throw here.
    StreamingNemotronAsrManager recognizer(std::nullopt, NemotronChunkSize::ms560, models.files.loader());
    if (row.loads) {
      EXPECT_NO_THROW(recognizer.loadModels(models.folder())) << row.value;
    } else {
      try {
        recognizer.loadModels(models.folder());
        ADD_FAILURE() << row.value;
      } catch (const ASRError& error) {
        EXPECT_EQ(error.kind(), ASRError::Kind::encoderInstantiationFailed);
        EXPECT_EQ(std::string(error.what()),
                  "Encoder model failed to instantiate: Nemotron int8 encoder returned all-zero output on a "
                  "load-time probe — the encoder program did not instantiate; re-download or update the "
                  "encoder model.");
      }
    }
    // The probe's mel: 0.10, 0.11, ... 0.26, repeating every 17 elements.
    ASSERT_FALSE(models.melSeen.empty());
    EXPECT_FLOAT_EQ(static_cast<float>(models.melSeen[0].value(16)), 0.26f);
    EXPECT_FLOAT_EQ(static_cast<float>(models.melSeen[0].value(17)), 0.10f);
  }
}

TEST(StreamingNemotronAsrManagerTest, WithoutMetadataTheRequestedChunkLengthSetsTheGeometry) {
  NemotronModels models;
  std::filesystem::remove(models.folder() / "metadata.json");
  // The encoder is asked for 1024-wide frames it does not give; only the geometry matters.
  StreamingNemotronAsrManager recognizer(std::nullopt, NemotronChunkSize::ms560, models.files.loader());
  recognizer.loadModels(models.folder());
  EXPECT_EQ(recognizer.config().chunkMs, 560);
  // 560 ms at 16 samples per millisecond is 8960 samples, or 56 hops of 160. With 9 cached frames
  // the input is 65 wide, and the first chunk is 7 frames shorter than the 56, just as 9 is to 16
  // in the 160 ms setup.
  EXPECT_EQ(recognizer.config().chunkSamples(), 8960);
  EXPECT_EQ(recognizer.config().totalMelFrames, 65);
  EXPECT_EQ(recognizer.config().firstChunkMelFrames, 49);
  EXPECT_EQ(recognizer.displayName(), "Nemotron 0.6B (560ms)");
}

TEST(StreamingNemotronAsrManagerTest, TheFusedDecoderJointTakesEveryStep) {
  NemotronModels models;
  models.script = [](int chunk, int frame) { return std::vector<int>{1 + 2 * chunk + frame}; };
  std::filesystem::create_directories(models.folder() / "decoder_joint.mlmodelc");
  // The fused model gets the last token directly as an input, so next() is driven by it instead of
  // by a decoder output.
  auto fused = scripted([&](const platform::FeatureProvider& input) {
    return platform::FeatureDictionary{
        {"logits", oneHot(21, models.next(static_cast<int>(scalar(input, "encoder")),
                                          static_cast<int>(scalar(input, "token"))))},
        {"h_out", floats({1, 1, 2}, 0)},
        {"c_out", floats({1, 1, 2}, 0)}};
  });
  models.files.add("decoder_joint.mlmodelc", fused);
  auto recognizer = models.recognizer();
  feed(*recognizer, kFirstChunk);
  EXPECT_EQ(recognizer->finish(), "w1 w2");
  // Two frames with a token and a blank each make four steps, and the separate decoder is not run
  // for any of them.
  EXPECT_EQ(fused->predictionCount(), 4);
  EXPECT_EQ(models.decoderCalls, 0);
}

TEST(StreamingNemotronAsrManagerTest, TheReferenceDecoderRunsOnlyAfterAnEmission) {
  NemotronModels models;
  // The token is on the second frame, so blanks come before and after it. A blank leaves the
  // decoder output as it was, and the joint steps that follow reuse it.
  models.script = [](int chunk, int frame) {
    return chunk == 0 && frame == 1 ? std::vector<int>{3} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  feed(*recognizer, 2 * kChunk);
  recognizer->processBufferedAudio();
  // Blank, token 3, blank | blank, blank: once per chunk and once after the emission.
  EXPECT_EQ(models.decoderCalls, 3);
  EXPECT_EQ(recognizer->getPartialTranscript(), "w3");
}

TEST(StreamingNemotronAsrManagerTest, PiecesOfAnySizeGiveTheTextOfTheWholeStream) {
  const std::vector<float> audio = segments("HL..LH.HHL...LH", 700);
  auto wholeStream = [](std::span<const float> audio) {
    // Each run gets its own models, as call counts and recorded inputs would otherwise carry over
    // from one run to the next.
    NemotronModels models;
    models.byLoudness = true;
    auto recognizer = models.recognizer();
    feed(*recognizer, audio);
    return recognizer->finishWithTokenTimings();
  };
  const auto [expectedText, expectedTimings] = wholeStream(audio);
  // The last word is in the 700 samples of the padded last chunk.
  EXPECT_EQ(expectedText, wholeStream(std::span(audio).first(audio.size() - 700)).first + " w1");

  // The sizes lie around the limits: a single sample, one short of the 200 lookahead samples, one
  // short of a chunk, exactly a chunk, and more than a chunk at once.
  for (const std::size_t pieceSize : {1u, 199u, 333u, 2559u, 2560u, 4099u}) {
    NemotronModels models;
    models.byLoudness = true;
    auto recognizer = models.recognizer();
    for (std::size_t at = 0; at < audio.size(); at += pieceSize) {
      feed(*recognizer, std::span(audio).subspan(at, std::min(pieceSize, audio.size() - at)));
      // Pieces 1, 4, 7 and so on are only buffered, so a later call may find more audio than one
      // piece brought and has to decode all chunks that are ready.
      if ((at / pieceSize) % 3 != 1) recognizer->processBufferedAudio();
    }
    const auto [text, timings] = recognizer->finishWithTokenTimings();
    EXPECT_EQ(text, expectedText) << pieceSize;
    EXPECT_EQ(timings, expectedTimings) << pieceSize;
  }
}

}  // namespace
}  // namespace rivulet
