// The fixed settings every Whisper dictation is decoded with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"

namespace quedra {
namespace {

// The case table pairs an empty language with no language option and detection on, and "en" with
// itself and detection off; the remaining settings must hold for both.
TEST(WhisperConfigurationTest, DecodingSettingsFollowTheLanguage) {
  struct Case {
    std::string language;
    std::optional<std::string> expected;
    bool detect;
  };
  for (const auto& c : {Case{"", std::nullopt, true}, Case{"en", "en", false}}) {
    const auto options = WhisperConfiguration::decodingOptions(c.language);
    EXPECT_EQ(options.language, c.expected);
    EXPECT_EQ(options.detectLanguage, c.detect);
    EXPECT_TRUE(options.skipSpecialTokens);
    // The three flags are joined with "or", so this passes only when wordTimestamps,
    // withoutTimestamps and verbose are all false.
    EXPECT_FALSE(options.wordTimestamps || options.withoutTimestamps || options.verbose);
    EXPECT_EQ(options.task, susurra::DecodingTask::transcribe);
    EXPECT_EQ(options.sampleLength, 224);
    EXPECT_EQ(options.chunkingStrategy, std::nullopt);
    EXPECT_FLOAT_EQ(options.windowClipTime, 1.0f);
  }
}

}  // namespace
}  // namespace quedra
