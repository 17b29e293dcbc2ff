// The stages' timed intervals: one debug line per ended interval, nothing with debug off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Susurra/core/Signposts.hpp"
#include "Tallow/core/Logging.hpp"
#include "tests/Tallow/LogLinesTest.hpp"

namespace susurra {
namespace {

using tallow::Logging;

// The lines member that the tests inspect comes from the LogLinesTest base.
class SignpostsTest : public tallow::testing::LogLinesTest {};

TEST_F(SignpostsTest, AnEndedIntervalWritesOneLineAndASecondEndIsAnError) {
  Logging::updateLogLevel(Logging::LogLevel::debug);
  {
    // Ends in its destructor, at the closing brace of this block, so the block must close before
    // the lines are counted.
    signposts::ScopedInterval transcribe("TranscribeAudio", signposts::transcribeTask());
    SignpostInterval decode = signposts::beginSignpost("Decode", signposts::transcribeTask());
    signposts::endSignpost("Decode", decode, signposts::transcribeTask());
    // The interval remembers that it has ended, so a second end writes an error line instead of
    // another duration. That makes three lines in all: Decode, the error, and TranscribeAudio.
    signposts::endSignpost("Decode", decode, signposts::transcribeTask());
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("TranscribeTask: Decode"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("ended after"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[Error] Interval already ended"), std::string::npos) << lines[1];
  // The outer interval ends last, when its scope does.
  EXPECT_NE(lines[2].find("TranscribeTask: TranscribeAudio"), std::string::npos) << lines[2];
}

// The info level leaves out debug lines, so ending an interval writes nothing.
TEST_F(SignpostsTest, NothingIsWrittenWithDebugLinesOff) {
  Logging::updateLogLevel(Logging::LogLevel::info);
  signposts::ScopedInterval encode("EncodeAudio", signposts::audioEncoding());
  SignpostInterval features = signposts::beginSignpost("ExtractAudioFeatures", signposts::featureExtractor());
  signposts::endSignpost("ExtractAudioFeatures", features, signposts::featureExtractor());
  EXPECT_TRUE(lines.empty());
  // Intervals still get their own ids with debug lines off, so a later one differs from one that
  // has already ended.
  EXPECT_NE(features.id, signposts::beginSignpost("EncodeAudio", signposts::audioEncoding()).id);
}

}  // namespace
}  // namespace susurra
