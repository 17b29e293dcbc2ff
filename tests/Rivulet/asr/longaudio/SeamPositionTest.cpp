// A long recording gives every word once, with a window seam at any place in it: in a word
// (a number's digits too), in the pause between words or in the silence after a sentence;
// and a dictation, its windows decoded while it grows, gives the text of its file. The
// decoder is a scripted one whose tokens are known: a window hears the words in its own
// audio, the end of a word its start cuts, and a word its end cuts whole, squeezed in before
// its edge, as the real model does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/EarlyWindows.hpp"
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"
#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t kSettlingFrames = 6;

enum : std::int64_t {
  kThe = 1,
  kCat,
  kSat,
  kOn,
  kDis,
  kPos,
  kEd,
  kStop,
  kIn,
  kOne,
  kNine,
  kEight,
  kFour,
  kComma
};

std::shared_ptr<const Vocabulary> pieces() {
  static const auto vocabulary = std::make_shared<const Vocabulary>(Vocabulary{{kThe, "\u2581the"},
                                                                               {kCat, "\u2581cat"},
                                                                               {kSat, "\u2581sat"},
                                                                               {kOn, "\u2581on"},
                                                                               {kDis, "\u2581dis"},
                                                                               {kPos, "pos"},
                                                                               {kEd, "ed"},
                                                                               {kStop, "."},
                                                                               {kIn, "\u2581in"},
                                                                               {kOne, "\u25811"},
                                                                               {kNine, "9"},
                                                                               {kEight, "8"},
                                                                               {kFour, "4"},
                                                                               {kComma, ","}});
  return vocabulary;
}

// One spoken word: a piece every two frames from `start`.
struct Word {
  std::vector<std::int64_t> pieces;
  std::int64_t start = 0;
  std::int64_t end() const { return start + 2 * static_cast<std::int64_t>(pieces.size()); }
};

// Sentences of words a frame apart, each after `lead` frames of silence and followed by six
// silent frames; the samples are loud where words are.
struct Script {
  std::vector<Word> words;
  std::vector<float> samples;
  std::string text;
};

Script script(double seconds, std::int64_t lead) {
  const std::vector<std::vector<std::int64_t>> sentence{{kThe},
                                                        {kCat},
                                                        {kSat},
                                                        {kOn},
                                                        {kThe},
                                                        {kDis, kPos, kEd},
                                                        {kCat},
                                                        {kIn},
                                                        {kOne, kNine, kEight, kFour, kComma},
                                                        {kThe},
                                                        {kCat},
                                                        {kSat},
                                                        {kDis, kPos, kEd, kStop}};
  Script made;
  std::int64_t frame = lead;
  while (static_cast<double>(frame) * 0.08 < seconds) {
    for (const std::vector<std::int64_t>& word : sentence) {
      made.words.push_back({word, frame});
      frame = made.words.back().end() + 1;
    }
    frame += 6;
  }
  made.samples.assign(static_cast<std::size_t>((frame + 10) * kFrame), 0.0f);
  std::vector<std::int64_t> ids;
  for (const Word& word : made.words) {
    for (std::int64_t i = word.start * kFrame; i < word.end() * kFrame; ++i)
      made.samples[static_cast<std::size_t>(i)] =
          0.1f * static_cast<float>(std::sin(0.08 * static_cast<double>(i)));
    ids.insert(ids.end(), word.pieces.begin(), word.pieces.end());
  }
  made.text = AsrTranscriptAssembler(pieces()).convertTokensToText(ids);
  return made;
}

class ScriptedDecoder final : public WindowDecoder {
 public:
  ScriptedDecoder(std::vector<Word> words, bool melContext)
      : words_(std::move(words)), melContext_(melContext) {}

  WindowDecoderFacts facts() const override {
    WindowDecoderFacts facts;
    facts.melChunkContext = melContext_;
    facts.pauseAlignedChunks = !melContext_;
    facts.stopsAtSpeechEnd = !melContext_;
    return facts;
  }
  LongAudioSettings longAudioSettings() const override {
    LongAudioSettings settings;
    settings.chunkConcurrency = 2;
    settings.threadsPerCall = 1;
    settings.freeCores = 2;
    return settings;
  }
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override {
    return std::make_unique<ScriptedDecoder>(words_, melContext_);
  }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float>, std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext&) override {
    const std::int64_t from = window.globalFrameOffset + window.contextFrameAdjustment;
    const std::int64_t to = from + actualAudioFrames;
    std::vector<FrameToken> tokens;
    const auto emit = [&](std::int64_t piece, std::int64_t frame) {
      if (window.emitTokensAfterGlobalFrame && frame <= *window.emitTokensAfterGlobalFrame) return;
      if (!tokens.empty()) frame = std::max(frame, tokens.back().timestamp);
      tokens.push_back({piece, frame, 0.9f, 1});
    };
    for (const Word& word : words_) {
      if (word.end() <= from || word.start >= to) continue;
      const auto count = static_cast<std::int64_t>(word.pieces.size());
      for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t frame = word.start + 2 * i;
        if (frame < from) continue;  // before the window: its start heard only the word's end
        // The end of a word the window's start cuts comes out once the window has heard a
        // few frames of it.
        if (word.start < from) frame = std::max(frame, from + kSettlingFrames);
        // A word the window's end cuts is heard whole, its last pieces squeezed in before the edge.
        emit(word.pieces[static_cast<std::size_t>(i)], std::min(frame, to - (count - i)));
      }
    }
    return tokens;
  }
  std::shared_ptr<const Vocabulary> vocabulary() const override { return pieces(); }
  // The text alone: the runs are compared by what they say.
  ASRResult transcriptOf(const std::vector<FrameToken>& tokens) const override {
    std::vector<std::int64_t> ids;
    for (const FrameToken& token : tokens) ids.push_back(token.token);
    return ASRResult{.text = AsrTranscriptAssembler(pieces()).convertTokensToText(ids)};
  }

 private:
  std::vector<Word> words_;
  bool melContext_;
};

ChunkProcessor processorOver(const AudioSampleSource& source) {
  return ChunkProcessor(
      source, source.sampleCount(), AppLogger("ChunkProcessor"), ChunkProcessor::kRecognizerOverlapSeconds,
      ChunkProcessor::kRecognizerMelContextSamples, ChunkProcessor::kRecognizerWarmupPrefixFrames);
}

TEST(SeamPositionTest, EveryWordIsHeardOnceWhereverTheSeamsFallAndADictationGivesItsFilesText) {
  struct Case {
    double seconds;
    bool melContext;
    std::int64_t leadStep;  // frames
  };
  // Pause-aligned windows that stop at the speech end, and windows on a regular grid with
  // mel context; a short and the longest dictation, whose eight or so seams meet as many
  // places in a sentence at each lead, so that every fourth lead does.
  const Case cases[] = {{25, false, 1}, {70, false, 1}, {118, false, 4}, {40, true, 1}};
  for (const Case& c : cases) {
    // A sentence and its pause take 63 frames: over these leads every place in it meets a
    // seam.
    for (std::int64_t lead = 0; lead < 63; lead += c.leadStep) {
      SCOPED_TRACE(std::to_string(c.seconds) + " s, " + (c.melContext ? "mel context" : "pause-aligned") +
                   ", lead " + std::to_string(lead));
      const Script spoken = script(c.seconds, lead);
      const ArrayAudioSampleSource source(spoken.samples);
      ScriptedDecoder decoder(spoken.words, c.melContext);
      const ASRResult asFile =
          processorOver(source).process(decoder, ChunkProcessor::Clock::now(), {}, std::nullopt);
      ASSERT_EQ(asFile.text, spoken.text);

      EarlyWindows early(decoder.makeWorkerClone(), {ChunkProcessor::kRecognizerOverlapSeconds,
                                                     ChunkProcessor::kRecognizerMelContextSamples,
                                                     ChunkProcessor::kRecognizerWarmupPrefixFrames});
      for (std::size_t at = 0; at < spoken.samples.size(); at += 8000) {
        early.append(std::span<const float>(spoken.samples)
                         .subspan(at, std::min<std::size_t>(8000, spoken.samples.size() - at)));
        early.waitUntilIdle();
      }
      early.finish();
      MemoWindowDecoder taking(decoder, early.memo());
      EXPECT_EQ(processorOver(source).process(taking, ChunkProcessor::Clock::now(), {}, std::nullopt).text,
                asFile.text);
      EXPECT_GE(early.memo()->foundCount(), 1u);
    }
  }
}

}  // namespace
}  // namespace rivulet
