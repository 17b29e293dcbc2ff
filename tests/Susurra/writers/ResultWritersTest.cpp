/*
 * Checks the SRT, VTT and JSON writers together with the time formatting that the subtitle cues
 * use. Small helpers build segments and results in memory; the writers put them into a temporary
 * folder, and the tests compare the file contents exactly. Success and failure come back as an
 * outcome value, which has to be checked before its URL is used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Susurra/writers/WriteJSON.hpp"
#include "Susurra/writers/WriteSRT.hpp"
#include "Susurra/writers/WriteVTT.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace susurra {
namespace {

using testing_support::readFile;
using testing_support::TemporaryDirectory;

TranscriptionSegment segment(float start, float end, std::string text, std::vector<WordTiming> words = {}) {
  TranscriptionSegment s;
  s.start = start;
  s.end = end;
  s.text = std::move(text);
  s.tokens = {50364, 440};
  // One entry per token, in the order of tokens. The values are exact in binary, so they survive
  // the round trip through JSON text unchanged.
  s.tokenLogProbs = {{{50364, -0.5f}}, {{440, -0.25f}}};
  // An empty list leaves the optional unset, which is what makes the JSON writer omit the key and
  // the subtitle writers fall back to the segment text.
  if (!words.empty()) s.words = std::move(words);
  return s;
}

TranscriptionResult result(std::vector<TranscriptionSegment> segments) {
  return TranscriptionResult(" Hello there.", std::move(segments), "en", TranscriptionTimings());
}

// hours forces the hour part. When it is false, hours still appear once there are any: 3725.5 s is
// 1 h, 2 min and 5.5 s and gives "01:02:05.500", while 65.25 s gives "01:05.250".
struct TimeCase {
  float seconds;
  bool hours;
  const char* marker;
  const char* expected;
};

TEST(ResultWritingTest, FormatsTimesTruncatingEveryPart) {
  const TimeCase cases[] = {
      {3725.5f, true, ",", "01:02:05,500"},   {65.25f, false, ".", "01:05.250"},
      {3725.5f, false, ".", "01:02:05.500"},  {0.5f, true, ",", "00:00:00,500"},
      {1.9996f, false, ".", "00:01.999"},     {0.0f, false, ".", "00:00.000"},
      {59.999f, true, "%d", "00:00:59%d999"},  // a marker is text, never a format directive
  };
  // 1.9996 s has to give 999 ms: rounding would yield 1000 ms and need a carry into the seconds.
  for (const auto& c : cases) {
    EXPECT_EQ(formatSubtitleTime(c.seconds, c.hours, c.marker), c.expected) << c.seconds;
  }
}

// A writer that supplies its own time text changes the interface's cue helpers too.
class BracketTimes : public WriteSRT {
 public:
  using WriteSRT::WriteSRT;
  // Ignores the hour flag and the marker, so bracketed times in a cue prove that this override was
  // called.
  std::string formatTime(float seconds, bool, const std::string&) const override {
    return "[" + std::to_string(static_cast<int>(seconds)) + "]";
  }
};

TEST(ResultWritingTest, CueHelpersGoThroughTheWritersTimeFormat) {
  WriteSRT plain("/tmp");
  EXPECT_EQ(plain.formatSegment(3, 0.5f, 1.25f, " hi"), "3\n00:00:00,500 --> 00:00:01,250\n hi\n\n");
  // formatTiming writes the unnumbered cue with a point and optional hours, even when called on
  // the SRT writer.
  EXPECT_EQ(plain.formatTiming(0.5f, 1.25f, " hi"), "00:00.500 --> 00:01.250\n hi\n\n");
  BracketTimes custom("/tmp");
  EXPECT_EQ(custom.formatTiming(1, 2, "x"), "[1] --> [2]\nx\n\n");
}

struct SubtitleCase {
  const char* name;
  std::vector<TranscriptionSegment> segments;
  const char* srt;
  const char* vtt;
};

TEST(ResultWritingTest, SubtitlesHaveOneCuePerWordOrPerSegment) {
  // Segments that carry words get one cue per word, and their own text must not appear, hence the
  // texts " not written" and " nor this".
  const std::vector<WordTiming> threeWords = {
      {" a", {1}, 0.0f, 0.5f, 1}, {" b", {2}, 0.5f, 1.0f, 1}, {" c", {3}, 1.0f, 1.5f, 1}};
  const std::vector<WordTiming> laterWords = {
      {" d", {4}, 2.0f, 2.5f, 1}, {" e", {5}, 2.5f, 3.0f, 1}, {" f", {6}, 3.0f, 3725.5f, 1}};
  // SRT numbers run on from 3 to 4 across the two segments rather than restarting. VTT has no
  // numbers and shows the hour part only in the last end time.
  const SubtitleCase cases[] = {
      {"no segments", {}, "", "WEBVTT\n\n"},
      {"segment without words",
       {segment(0.5f, 1.25f, " Hello there.")},
       "1\n00:00:00,500 --> 00:00:01,250\n Hello there.\n\n",
       "WEBVTT\n\n00:00.500 --> 00:01.250\n Hello there.\n\n"},
      {"words numbered across segments",
       {segment(0, 1.5f, " not written", threeWords), segment(2, 3725.5f, " nor this", laterWords)},
       "1\n00:00:00,000 --> 00:00:00,500\n a\n\n2\n00:00:00,500 --> 00:00:01,000\n b\n\n"
       "3\n00:00:01,000 --> 00:00:01,500\n c\n\n4\n00:00:02,000 --> 00:00:02,500\n d\n\n"
       "5\n00:00:02,500 --> 00:00:03,000\n e\n\n6\n00:00:03,000 --> 01:02:05,500\n f\n\n",
       "WEBVTT\n\n00:00.000 --> 00:00.500\n a\n\n00:00.500 --> 00:01.000\n b\n\n"
       "00:01.000 --> 00:01.500\n c\n\n00:02.000 --> 00:02.500\n d\n\n"
       "00:02.500 --> 00:03.000\n e\n\n00:03.000 --> 01:02:05.500\n f\n\n"},
  };
  for (const auto& c : cases) {
    // A new folder per case, so a file from the previous case can't be mistaken for output of this
    // one.
    TemporaryDirectory folder;
    auto source = result(c.segments);
    auto srt = WriteSRT(folder.path().string()).write(source, "out");
    auto vtt = WriteVTT(folder.path().string()).write(source, "out");
    ASSERT_TRUE(srt.isSuccess() && vtt.isSuccess()) << c.name;
    EXPECT_EQ(readFile(folder / "out.srt"), c.srt) << c.name;
    EXPECT_EQ(readFile(folder / "out.vtt"), c.vtt) << c.name;
    // The caller passes a bare name; the writer adds the extension, and the outcome reports the
    // file as a URL.
    EXPECT_EQ(srt.url(), "file://" + (folder / "out.srt").string()) << c.name;
  }
}

TEST(ResultWritingTest, JsonKeepsTheRecordOrderOfMembers) {
  TemporaryDirectory folder;
  auto source = result({segment(0, 1, " a", {{" a", {1}, 0.0f, 1.0f, 0.5f}}), segment(1, 2, " b")});
  source.setSeekTime(30.0f);
  auto outcome = WriteJSON(folder.path().string()).write(source, "result");
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(outcome.url(), "file://" + (folder / "result.json").string());
  const std::string text = readFile(folder / "result.json");
  // ordered_json keeps the members as they stand in the file. The default json type sorts keys,
  // which would hide a wrong order.
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "segments", "language", "timings", "seekTime"}));
  keys.clear();
  for (const auto& [key, value] : json["segments"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "seek", "start", "end", "text", "tokens", "tokenLogProbs",
                                            "temperature", "avgLogprob", "compressionRatio", "noSpeechProb",
                                            "words"}));
  EXPECT_FALSE(json["segments"][1].contains("words"));
  EXPECT_EQ(json["timings"].begin().key(), "pipelineStart");
  // Fixes the number of timing members, so adding or removing one has to be reflected here.
  EXPECT_EQ(json["timings"].size(), 33u);
  EXPECT_EQ(json["seekTime"], 30.0);
  EXPECT_NE(text.find("\n  "), std::string::npos);  // pretty-printed
  // The file reads back as the same result.
  auto back = TranscriptionResult::fromJson(nlohmann::json::parse(text));
  EXPECT_EQ(back->segments(), source.segments());
}

TEST(ResultWritingTest, FailuresComeBackAsValuesAndLeaveNoFile) {
  TemporaryDirectory folder;
  auto bad = segment(0, 1, " a");
  // JSON has no notation for infinity, so this one value has to make the whole write fail.
  bad.compressionRatio = std::numeric_limits<float>::infinity();
  auto source = result({bad});
  EXPECT_FALSE(WriteJSON(folder.path().string()).write(source, "bad").isSuccess());
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.json"));
  // The folder must be empty, which also rules out a partly written file under another name.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  // A missing folder is reported as a failure and not created on the way.
  const std::string missing = (folder / "missing").string();
  EXPECT_FALSE(WriteSRT(missing).write(result({}), "x").isSuccess());
  EXPECT_FALSE(WriteVTT(missing).write(result({}), "x").isSuccess());
  EXPECT_FALSE(WriteJSON(missing).write(result({}), "x").isSuccess());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace susurra
