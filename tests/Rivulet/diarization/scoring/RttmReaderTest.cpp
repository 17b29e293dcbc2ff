/*
 * Feeds RTTM text to RttmReader::parse and paths to RttmReader::read, then checks the turns
 * grouped by recording or the RttmError thrown. The text is built in memory, so only the last test
 * touches the file system. The failure tests share one pattern: ADD_FAILURE marks a call that
 * returned, without stopping the remaining cases, and the handler checks the error's kind and
 * message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/diarization/scoring/RttmError.hpp"
#include "Rivulet/diarization/scoring/RttmReader.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

TEST(RttmReaderTest, ReadsSpeakerTurnsByRecordingAndSkipsOtherLines) {
  // The rec2 line stands between rec1's two turns, which must still end up in one recording, with
  // recordings in order of first appearance. A segment's end is start plus duration: 0.50 + 1.25
  // gives 1.75. Tabs, a carriage return and a last line without a newline must parse too.
  const auto recordings = RttmReader::parse(
      ";; comment\n"
      "SPKR-INFO rec1 1 <NA> <NA> <NA> unknown A <NA> <NA>\n"
      "SPEAKER rec1 1 0.50 1.25 <NA> <NA> A <NA> <NA>\r\n"
      "\n"
      "SPEAKER\trec2\t1\t2\t0\t<NA>\t<NA>\tB\n"
      "SPEAKER rec1 1 3 1e0 <NA> <NA> B <NA> <NA>",
      "ref.rttm");
  ASSERT_EQ(recordings.size(), 2u);
  EXPECT_EQ(recordings[0].file, "rec1");
  EXPECT_EQ(recordings[0].segments, (std::vector<DERSpeakerSegment>{{"A", 0.5, 1.75}, {"B", 3, 4}}));
  EXPECT_EQ(recordings[1].file, "rec2");
  // A duration of 0 is kept, as a turn whose end equals its start.
  EXPECT_EQ(recordings[1].segments, (std::vector<DERSpeakerSegment>{{"B", 2, 2}}));
}

TEST(RttmReaderTest, MalformedLinesNameTheirLine) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"SPEAKER rec1 1 0 1 <NA> <NA> A\nSPEAKER rec1 1 0 1\n", 2, "needs at least 8 fields"},
      {"\n\nSPEAKER rec1 1 zero 1 <NA> <NA> A\n", 3, "start \"zero\" is not a number"},
      {"SPEAKER rec1 1 0 -1 <NA> <NA> A\n", 1, "duration \"-1\""},
      {"SPEAKER rec1 1 0 nan <NA> <NA> A\n", 1, "duration \"nan\""},
      {"SPEAKER rec1 1 inf 1 <NA> <NA> A\n", 1, "start \"inf\""},
      {"SPEAKER rec1 1 0 1 <NA> <NA> A\nrec1 0 1 A\n", 2, "unknown line type \"rec1\""},
      {"SPEAKER rec1 1 1e300 1 <NA> <NA> A\n", 1, "lies beyond 10000000 s"},
      {"SPEAKER rec1 1 -1e300 1 <NA> <NA> A\n", 1, "lies beyond"},
      {"SPEAKER rec1 1 0 1e300 <NA> <NA> A\n", 1, "lies beyond"},
  };
  for (const auto& c : cases) {
    try {
      RttmReader::parse(c.text, "hyp.rttm");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const RttmError& error) {
      EXPECT_EQ(error.kind(), RttmError::Kind::malformedLine);
      EXPECT_EQ(error.line(), c.line) << c.text;
      const std::string message = error.what();
      // Searching backwards from position 0 can match only at the very start, so this tests a
      // prefix.
      EXPECT_EQ(message.rfind("hyp.rttm:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

// Scoring grows with the cube of a recording's speakers: a file naming thousands in one
// recording is refused at the first speaker past the limit, while recordings each within it
// may name more between them.
TEST(RttmReaderTest, BoundsTheSpeakersOfOneRecording) {
  std::string text;
  for (std::size_t i = 0; i < RttmReader::kMaxSpeakers; ++i) {
    text += "SPEAKER rec1 1 0 1 <NA> <NA> s" + std::to_string(i) + "\n";
    text += "SPEAKER rec2 1 0 1 <NA> <NA> t" + std::to_string(i) + "\n";
  }
  text += "SPEAKER rec1 1 1 1 <NA> <NA> s0\n";  // a speaker named before is no new one
  const auto recordings = RttmReader::parse(text, "many.rttm");
  ASSERT_EQ(recordings.size(), 2u);
  EXPECT_EQ(recordings[0].segments.size(), RttmReader::kMaxSpeakers + 1);

  text += "SPEAKER rec1 1 0 1 <NA> <NA> one-too-many\n";
  try {
    RttmReader::parse(text, "many.rttm");
    ADD_FAILURE() << "no error";
  } catch (const RttmError& error) {
    EXPECT_EQ(error.kind(), RttmError::Kind::tooManySpeakers);
    // The loop wrote two lines per speaker and the repeated s0 one more, so with a limit of 1000
    // the refused line is 2002.
    EXPECT_EQ(error.line(), 2 * RttmReader::kMaxSpeakers + 2);
    EXPECT_NE(std::string(error.what()).find("recording \"rec1\" names more than 1000 speakers"),
              std::string::npos)
        << error.what();
  }
}

TEST(RttmReaderTest, AMissingFileOrADirectoryIsUnreadable) {
  const testing_support::TemporaryDirectory folder;
  for (const auto& path : {std::filesystem::path("/nonexistent/quedra/none.rttm"), folder.path()}) {
    try {
      RttmReader::read(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const RttmError& error) {
      EXPECT_EQ(error.kind(), RttmError::Kind::unreadable);
      EXPECT_EQ(std::string(error.what()).rfind(path.string() + ": cannot be read", 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace rivulet
