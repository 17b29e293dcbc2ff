#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/diarization/scoring/RttmError.hpp"
#include "Rivulet/diarization/scoring/RttmReader.hpp"

namespace rivulet {
namespace {

TEST(RttmReaderTest, ReadsSpeakerTurnsByRecordingAndSkipsOtherLines) {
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
  };
  for (const auto& c : cases) {
    try {
      RttmReader::parse(c.text, "hyp.rttm");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const RttmError& error) {
      EXPECT_EQ(error.kind(), RttmError::Kind::malformedLine);
      EXPECT_EQ(error.line(), c.line) << c.text;
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("hyp.rttm:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST(RttmReaderTest, AMissingFileIsUnreadable) {
  try {
    RttmReader::read("/nonexistent/quedra/none.rttm");
    ADD_FAILURE() << "no error";
  } catch (const RttmError& error) {
    EXPECT_EQ(error.kind(), RttmError::Kind::unreadable);
  }
}

}  // namespace
}  // namespace rivulet
