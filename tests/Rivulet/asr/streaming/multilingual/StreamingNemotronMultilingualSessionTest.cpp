#include <gtest/gtest.h>

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/NemotronMelExtractor.hpp"
#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;
using Recognizer = StreamingNemotronMultilingualAsrManager;

bool logged(const testing_support::LogCapture& log, const std::string& text) {
  const auto messages = log.messages("NemotronMultilingualStreaming");
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

TEST(StreamingNemotronMultilingualSessionTest, LanguageControlBeforeAndAfterLoading) {
  testing_support::LogCapture log;
  MultilingualModels models;
  auto recognizer = models.unloaded();
  EXPECT_EQ(recognizer->promptId(), 101);
  EXPECT_FALSE(recognizer->forcedPrefixEnabled());
  EXPECT_FALSE(recognizer->appendTerminalPunctuation());
  EXPECT_EQ(recognizer->detectedLanguage(), std::nullopt);
  EXPECT_EQ(recognizer->counters().chunkCount, 0);
  EXPECT_EQ(recognizer->getPartialTranscript(), "");
  EXPECT_THROW(recognizer->process(std::vector<float>(100)), ASRError);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 0u);

  recognizer->setForcedPrefix(true);  // no models: only recorded
  EXPECT_TRUE(logged(log, "Forced prefix enabled"));
  recognizer->setForcedPrefix(false);
  recognizer->setLanguage("de");
  recognizer->setPromptId(5);
  EXPECT_EQ(recognizer->promptId(), 5);
  EXPECT_EQ(recognizer->languageCode(), "de");

  // The language chosen before loading steers the loaded model: the recognizer reports,
  // and the encoder is given, the prompt of that language in the new prompt table.
  recognizer->loadModels(models.folder());
  models.promptsSeen.clear();
  EXPECT_EQ(recognizer->promptId(), 4);
  recognizer->process(std::vector<float>(kChunk));
  EXPECT_EQ(models.promptsSeen, std::vector<int>{4});

  recognizer->setLanguage("es");  // not in the table
  EXPECT_EQ(recognizer->promptId(), 101);
  EXPECT_EQ(recognizer->languageCode(), "es");
  recognizer->setLanguage(std::nullopt);
  EXPECT_TRUE(logged(log, "Prompt id set to 101 for language auto"));
  recognizer->setLanguage("en_us");
  EXPECT_EQ(recognizer->promptId(), 6);
}

TEST(StreamingNemotronMultilingualSessionTest, TheBufferIsCompactedOnceMoreThanSixteenChunksAreConsumed) {
  MultilingualModels models;
  auto recognizer = models.recognizer();
  EXPECT_EQ(recognizer->process(std::vector<float>(kChunk - 1)), "");
  EXPECT_EQ(recognizer->processedChunks(), 0);
  EXPECT_EQ(models.encoderCalls, 0);
  recognizer->reset();
  recognizer->process(std::vector<float>(7));
  // Then one chunk at a time, the 7 samples always left over.
  struct Step {
    int chunks;
    std::size_t buffered;
    std::int64_t offset;
  };
  const std::vector<Step> steps{{1, kChunk + 7, kChunk},
                                {16, 16 * kChunk + 7, 16 * kChunk},
                                {17, 7, 0},  // the 17th chunk moves the tail to the front
                                {18, kChunk + 7, kChunk}};
  int chunks = 0;
  for (const Step& step : steps) {
    for (; chunks < step.chunks; ++chunks) recognizer->process(std::vector<float>(kChunk));
    EXPECT_EQ(recognizer->processedChunks(), step.chunks);
    EXPECT_EQ(recognizer->bufferedSampleCount(), step.buffered) << step.chunks;
    EXPECT_EQ(recognizer->bufferOffset(), step.offset) << step.chunks;
  }
}

TEST(StreamingNemotronMultilingualSessionTest, FinishPadsTheTailAndLosesNoAudio) {
  MultilingualModels models;
  models.script = [](int chunk, int frame) {
    return frame == 0 ? std::vector<int>{1 + chunk} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  recognizer->process(std::vector<float>(2 * kChunk));
  EXPECT_EQ(recognizer->processedChunks(), 2);
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2");
  recognizer->process(std::vector<float>(1000));
  EXPECT_EQ(recognizer->finish(), "w1 w2 w3");
  EXPECT_EQ(recognizer->bufferedSampleCount(), 0u);
  EXPECT_EQ(recognizer->processedChunks(), 3);
  EXPECT_EQ(recognizer->lastDecodeStats().tokenCount, 3);
  EXPECT_EQ(recognizer->lastDecodeStats().processedChunks, 3);
  EXPECT_TRUE(recognizer->getTokenTimings().empty());

  // Nothing pending: no chunk, an empty text, the chunk count since the reset.
  EXPECT_EQ(recognizer->finish(), "");
  EXPECT_EQ(recognizer->processedChunks(), 3);
  EXPECT_EQ(recognizer->lastDecodeStats().tokenCount, 0);
  EXPECT_EQ(recognizer->lastDecodeStats().processedChunks, 3);

  // The stream goes on after a finish: its caches, clock and chunk count carry on.
  recognizer->process(std::vector<float>(10));
  const auto [text, timings] = recognizer->finishWithTokenTimings();
  EXPECT_EQ(text, "w4");
  ASSERT_EQ(timings.size(), 1u);
  EXPECT_DOUBLE_EQ(timings[0].startTime, 6 * 0.08);

  recognizer->reset();
  EXPECT_EQ(recognizer->processedChunks(), 0);
  EXPECT_EQ(recognizer->counters().chunkCount, 4);  // statistics stay
  recognizer->process(std::vector<float>(10));
  EXPECT_EQ(recognizer->finish(), "w1");  // fresh caches: chunk 0 again
}

// The chunk a stream ends in: an encoder that takes it gets it at its true length after the
// mel cache, as the publisher runs a stream's last chunk: the tail's frames on its whole hops,
// then the frame on its last whole hop masked to zeros; the samples after that hop stay for
// the next utterance's chunk, and no frame past the stream adds a token. One converted
// before gets the tail padded to a whole chunk. The next chunk's mel cache is the last
// frames the encoder read; its tokens are stamped by the encoder frames decoded so far.
TEST(StreamingNemotronMultilingualSessionTest, TheChunkAStreamEndsInRunsAtItsTrueLength) {
  const struct {
    const char* name;
    bool trueLength;
    std::size_t length;
    std::vector<std::int64_t> inputs;  // mel frames of each encoder input
    std::string text;
    std::size_t left;
    double nextStart;
  } cases[] = {
      {"a whole number of chunks", true, 2 * kChunk, {25, 25}, "w1 w2 w3 w4", 0, 4 * 0.08},
      {"one hop short of whole chunks", true, 2 * kChunk - 160, {25, 25}, "w1 w2 w3 w4", 0, 4 * 0.08},
      {"one sample past a hop", true, kChunk + 161, {25, 11}, "w1 w2 w3", 1, 3 * 0.08},
      {"shorter than one chunk", true, 1000, {16}, "w1", 40, 1 * 0.08},
      {"less than a hop past whole chunks", true, kChunk + 100, {25}, "w1 w2", 100, 2 * 0.08},
      {"padded: one sample past a hop", false, kChunk + 161, {25, 25}, "w1 w2 w3 w4", 0, 4 * 0.08},
      {"padded: shorter than one chunk", false, 1000, {25}, "w1 w2", 0, 2 * 0.08},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    MultilingualModels models;
    if (row.trueLength) models.takeTheLastChunkAtTrueLength();
    models.script = [](int chunk, int frame) { return std::vector<int>{1 + (2 * chunk + frame) % 15}; };
    auto recognizer = models.recognizer();
    const std::vector<float> stream = loud(row.length);
    recognizer->process(stream);
    EXPECT_EQ(recognizer->finish(), row.text);
    std::vector<std::int64_t> inputs;
    for (const platform::MultiArray& mel : models.melSeen) inputs.push_back(mel.shape()[2]);
    EXPECT_EQ(inputs, row.inputs);
    EXPECT_EQ(recognizer->bufferedSampleCount() - static_cast<std::size_t>(recognizer->bufferOffset()),
              row.left);

    const bool ranTheTail = row.trueLength && row.length % kChunk >= 160;
    if (ranTheTail) {
      // The tail's frames are the front end's over the tail alone, the cache's the last
      // frames of the chunk before (zeros at the stream's start).
      const std::size_t tailStart = row.length / kChunk * kChunk;
      const NemotronMelExtractor front(8);
      const platform::MultiArray tail =
          front.melSpectrogram(std::span<const float>(stream).subspan(tailStart));
      std::optional<platform::MultiArray> before;
      if (tailStart > 0)
        before = front.melSpectrogram(std::span<const float>(stream).subspan(tailStart - kChunk, kChunk));
      const platform::MultiArray& last = models.melSeen.back();
      const std::int64_t read = last.shape()[2];
      for (std::int64_t b = 0; b < 8; ++b)
        for (std::int64_t c = 0; c < read; ++c) {
          double expected = 0;  // the cache at the stream's start, and the masked frame
          if (c < 9 && before) expected = before->value({0, b, before->shape()[2] - 9 + c});
          if (c >= 9 && c < read - 1) expected = tail.value({0, b, c - 9});
          ASSERT_NEAR(last.value({0, b, c}), expected, 1e-6) << b << " " << c;
        }
    }

    const platform::MultiArray last = models.melSeen.back();
    recognizer->process(loud(kChunk - row.left));
    ASSERT_EQ(models.melSeen.size(), row.inputs.size() + 1);
    ASSERT_EQ(recognizer->getTokenTimings().size(), 2u);
    EXPECT_DOUBLE_EQ(recognizer->getTokenTimings()[0].startTime, row.nextStart);
    if (!ranTheTail) continue;
    const platform::MultiArray& next = models.melSeen.back();
    const std::int64_t read = last.shape()[2];
    for (std::int64_t b = 0; b < 8; ++b)
      for (std::int64_t c = 0; c < 9; ++c)
        ASSERT_EQ(next.value({0, b, c}), last.value({0, b, read - 9 + c})) << b << " " << c;
  }
}

TEST(StreamingNemotronMultilingualSessionTest, TerminalPunctuationIsTidiedForTheDetectedLanguage) {
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases{
      {"  hello world\n", "en", "Hello world."},
      {"ok!", std::nullopt, "Ok!"},
      {"wait\u2026", "en", "Wait\u2026"},
      {"\u4f60\u597d", "zh-CN", "\u4f60\u597d\u3002"},
      {"\u3053\u3093\u306b\u3061\u306f", "ja", "\u3053\u3093\u306b\u3061\u306f\u3002"},
      {"\u4f60\u597d", "ZH", "\u4f60\u597d."},
      {"   ", "en", "   "},
      {"", std::nullopt, ""},
      {"\u00e9t\u00e9", "fr", "\u00c9t\u00e9."},
      {"stra\u00dfe?", "de", "Stra\u00dfe?"},
  };
  for (const auto& [text, language, expected] : cases)
    EXPECT_EQ(Recognizer::tidyTerminalPunctuation(text, language), expected) << text;

  MultilingualModels models;
  models.script = [](int chunk, int frame) {
    return chunk == 0 && frame == 0 ? std::vector<int>{kFr, 1} : std::vector<int>{};
  };
  auto recognizer = models.recognizer();
  recognizer->setAppendTerminalPunctuation(true);
  recognizer->process(std::vector<float>(kChunk));
  EXPECT_EQ(recognizer->finish(), "W1.");
  EXPECT_EQ(recognizer->lastDecodeStats().detectedLanguage, "fr");
}

TEST(StreamingNemotronMultilingualSessionTest, AForcedLanguageSeedsTheDecoderAndSurvivesTheThreeResets) {
  testing_support::LogCapture log;
  MultilingualModels models;
  models.script = [](int, int frame) { return frame == 0 ? std::vector<int>{2} : std::vector<int>{}; };
  auto recognizer = models.recognizer();
  recognizer->setForcedPrefix(true);
  recognizer->setLanguage("fr");
  EXPECT_EQ(models.tokensSeenByDecoder, std::vector<int>{kFr});  // the seeding step
  EXPECT_EQ(recognizer->detectedLanguage(), "fr");
  EXPECT_EQ(recognizer->promptId(), 5);
  models.tokensSeenByDecoder.clear();
  recognizer->process(std::vector<float>(kChunk));
  ASSERT_FALSE(models.tokensSeenByDecoder.empty());
  EXPECT_EQ(models.tokensSeenByDecoder.front(), kFr);  // the first step goes on from the tag
  EXPECT_EQ(models.promptsSeen, std::vector<int>{5});
  EXPECT_EQ(recognizer->finish(), "w2");
  EXPECT_EQ(recognizer->lastDecodeStats().detectedLanguage, "fr");

  // Session reset: seeded again.
  models.tokensSeenByDecoder.clear();
  recognizer->reset();
  EXPECT_EQ(models.tokensSeenByDecoder, std::vector<int>{kFr});
  EXPECT_EQ(recognizer->detectedLanguage(), "fr");

  // Release, then loading again: the choice stays and the next reset seeds again.
  recognizer->cleanup();
  EXPECT_THROW(recognizer->process(std::vector<float>(kChunk)), ASRError);
  EXPECT_EQ(recognizer->bufferedSampleCount(), 0u);
  recognizer->loadModels(models.folder());
  EXPECT_EQ(recognizer->promptId(), 5);
  EXPECT_TRUE(recognizer->forcedPrefixEnabled());
  models.tokensSeenByDecoder.clear();
  models.promptsSeen.clear();
  recognizer->reset();
  EXPECT_EQ(models.tokensSeenByDecoder.front(), kFr);
  recognizer->process(std::vector<float>(3 * kChunk));
  EXPECT_EQ(models.promptsSeen, std::vector<int>(3, 5));
  EXPECT_EQ(recognizer->finish(), "w2");  // after a w2 the script says blank

  // A language without a tag token leaves the decoder as the reset made it.
  recognizer->setLanguage("es");
  models.tokensSeenByDecoder.clear();
  recognizer->reset();
  EXPECT_TRUE(models.tokensSeenByDecoder.empty());
  EXPECT_TRUE(logged(log, "Forced prefix: no lang-tag token for es; skipping seed"));
  EXPECT_EQ(recognizer->detectedLanguage(), std::nullopt);
}

TEST(StreamingNemotronMultilingualSessionTest, PartialTranscriptsFollowChunksThatEmitted) {
  MultilingualModels models;
  models.script = [](int chunk, int frame) -> std::vector<int> {
    if (frame != 0) return {};
    if (chunk == 0) return {kDe};
    if (chunk == 1) return {1};
    if (chunk == 3) return {kEn, 2};
    return {};
  };
  auto recognizer = models.recognizer();
  std::vector<std::string> partials;
  recognizer->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
  recognizer->process(std::vector<float>(4 * kChunk));
  // A tag-only chunk reports the unchanged text; a blank chunk reports nothing.
  EXPECT_EQ(partials, (std::vector<std::string>{"", "w1", "w1 w2"}));
  EXPECT_EQ(recognizer->detectedLanguage(), "de");  // the first tag; later ones do not replace it
  const auto timings = recognizer->getTokenTimings();
  ASSERT_EQ(timings.size(), 2u);  // tags have no timing
  EXPECT_EQ(timings[0].token, "\u2581w1");
  EXPECT_DOUBLE_EQ(timings[0].startTime, 2 * 0.08);
  EXPECT_DOUBLE_EQ(timings[1].startTime, 6 * 0.08);
  EXPECT_DOUBLE_EQ(timings[1].endTime, 7 * 0.08);
  EXPECT_FLOAT_EQ(timings[1].confidence, 1.0f);
}

TEST(StreamingNemotronMultilingualSessionTest, AFailedChunkLeavesNoTraceAndIsDecodedOnceOnRetry) {
  MultilingualModels models;
  models.script = [](int chunk, int frame) { return std::vector<int>{1 + chunk * 2 + frame}; };
  bool failing = false;
  models.fail = [&](const std::string& model) {
    return failing && model == "joint" && models.encoderCalls == 2;
  };
  auto recognizer = models.recognizer();
  recognizer->process(std::vector<float>(kChunk));
  failing = true;
  // The second chunk's first frame emits before its second frame fails.
  EXPECT_THROW(recognizer->process(std::vector<float>(kChunk)), std::exception);
  failing = false;
  EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2");
  EXPECT_EQ(recognizer->bufferedSampleCount() - static_cast<std::size_t>(recognizer->bufferOffset()), kChunk);
  recognizer->process(std::vector<float>{});
  EXPECT_EQ(recognizer->finish(), "w1 w2 w3 w4");
}

// A stream's last chunk that fails is decoded once on the retry, from the same caches: at
// the true length its tail stays buffered as it came, nothing appended; padded, the zeros
// that complete the chunk stay with it.
TEST(StreamingNemotronMultilingualSessionTest, AFailedLastChunkIsDecodedOnceOnRetry) {
  const struct {
    const char* name;
    bool trueLength;
    std::size_t pendingAfterFailure;
    std::string text;
    std::size_t left;
  } cases[] = {
      {"at the true length", true, 1000, "w1 w2 w3", 40},
      {"padded", false, kChunk, "w1 w2 w3 w4", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    MultilingualModels models;
    if (row.trueLength) models.takeTheLastChunkAtTrueLength();
    models.script = [](int chunk, int frame) { return std::vector<int>{1 + chunk * 2 + frame}; };
    bool failing = false;
    models.fail = [&](const std::string& model) {
      return failing && model == "joint" && models.encoderCalls == 2;
    };
    auto recognizer = models.recognizer();
    recognizer->process(loud(kChunk + 1000));
    failing = true;
    EXPECT_THROW(recognizer->finish(), std::exception);
    failing = false;
    EXPECT_EQ(recognizer->getPartialTranscript(), "w1 w2");
    EXPECT_EQ(recognizer->bufferedSampleCount() - static_cast<std::size_t>(recognizer->bufferOffset()),
              row.pendingAfterFailure);
    EXPECT_EQ(recognizer->finish(), row.text);
    EXPECT_EQ(recognizer->bufferedSampleCount() - static_cast<std::size_t>(recognizer->bufferOffset()),
              row.left);
    ASSERT_EQ(models.melSeen.size(), 3u);
    const platform::MultiArray& failed = models.melSeen[1];
    const platform::MultiArray& retried = models.melSeen[2];
    ASSERT_EQ(failed.shape(), retried.shape());
    for (std::int64_t b = 0; b < 8; ++b)
      for (std::int64_t c = 0; c < failed.shape()[2]; ++c)
        ASSERT_EQ(retried.value({0, b, c}), failed.value({0, b, c})) << b << " " << c;
  }
}

}  // namespace
}  // namespace rivulet
