/*
 * Checks the sliding window's configuration, errors and updates as plain values, without models or
 * audio. Left context, chunk and right context are given in seconds, windowSamples turns them into
 * a count at 16 kHz, and validate holds that count against the 240000 samples one model input
 * takes. The asrConfig method then derives the recognizer's settings from the same object. The
 * window helper builds the configurations under test, and validationMessage turns the exception of
 * validate into a string that tables can compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrError.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTranscriptionUpdate.hpp"

namespace rivulet {
namespace {

// Sets the three parts of a window and leaves the other fields at their defaults, which are those
// of the default preset, as the first test's equality check shows.
SlidingWindowAsrConfig window(double left, double chunk, double right) {
  SlidingWindowAsrConfig config;
  config.leftContextSeconds = left;
  config.chunkSeconds = chunk;
  config.rightContextSeconds = right;
  return config;
}

// Returns an empty string for a valid configuration and the error's text otherwise. An exception
// of another type is not caught, so it fails the test that called this.
std::string validationMessage(const SlidingWindowAsrConfig& config) {
  try {
    config.validate();
  } catch (const SlidingWindowAsrError& error) {
    EXPECT_EQ(error.kind(), SlidingWindowAsrError::Kind::invalidConfiguration);
    return error.what();
  }
  return "";
}

TEST(SlidingWindowAsrConfigTest, PresetsAndConstructorsFillEveryField) {
  const SlidingWindowAsrConfig& preset = SlidingWindowAsrConfig::defaultConfig();
  // Compares whole configurations, so a changed default in any compared field shows up here and
  // not only in the three parts.
  EXPECT_EQ(preset, window(2.0, 11.0, 2.0));
  EXPECT_EQ(preset.hypothesisChunkSeconds, 2.0);
  EXPECT_EQ(preset.minContextForConfirmation, 10.0);
  EXPECT_EQ(preset.confirmationThreshold, 0.85);
  EXPECT_FALSE(preset.tdtConfig || preset.language);

  const SlidingWindowAsrConfig& streaming = SlidingWindowAsrConfig::streaming();
  EXPECT_EQ(streaming.hypothesisChunkSeconds, 1.0);
  EXPECT_EQ(streaming.confirmationThreshold, 0.8);
  // Both presets fill the model input exactly: (2 + 11 + 2) * 16000 = 240000. The limit itself is
  // still allowed, so lengthening any part of a preset by a sample would make it invalid.
  for (const auto* config : {&preset, &streaming}) {
    EXPECT_EQ(config->windowSamples(), 240000);
    EXPECT_NO_THROW(config->validate());
  }

  struct Case {
    double chunk, hypothesis;
  };
  // The hypothesis chunk is half the chunk but at most one second: 3.0 gives 1.0 where half would
  // be 1.5, 1.5 gives 0.75 and 0.5 gives 0.25.
  for (const Case& c : {Case{3.0, 1.0}, Case{1.5, 0.75}, Case{0.5, 0.25}}) {
    const SlidingWindowAsrConfig custom = SlidingWindowAsrConfig::custom(c.chunk, 0.7);
    EXPECT_EQ(custom.chunkSeconds, c.chunk);
    EXPECT_EQ(custom.hypothesisChunkSeconds, c.hypothesis) << c.chunk;
    EXPECT_EQ(custom.confirmationThreshold, 0.7);
    EXPECT_EQ(custom.leftContextSeconds, 2.0);
    EXPECT_EQ(custom.minContextForConfirmation, 10.0);
  }
  // Every comparison with NaN is false, so the order in which the minimum is taken matters: the
  // cap of 1.0 has to win, or NaN would spread to this field.
  EXPECT_EQ(SlidingWindowAsrConfig::custom(std::nan(""), 0.7).hypothesisChunkSeconds, 1.0);
}

TEST(SlidingWindowAsrConfigTest, EachPartIsTruncatedToSamplesBeforeTheWindowIsChecked) {
  struct Case {
    double left, chunk, right;
    std::int64_t samples;
    bool valid;
  };
  // A right context of 2.0625 s is 33000 samples, so the window has 32000 + 176000 + 33000 =
  // 241000 and is refused. A context of 0.00003 s is 0.48 of a sample and counts as none, which is
  // allowed for a context.
  for (const Case& c : {Case{2.0, 11.0, 2.0625, 241000, false}, Case{2.0, 11.0, 2.0000625, 240000, true},
                        Case{0.00003, 1.0, 0.00003, 16000, true}, Case{4.0, 1.5, 1.0, 104000, true}}) {
    const SlidingWindowAsrConfig config = window(c.left, c.chunk, c.right);
    EXPECT_EQ(config.windowSamples(), c.samples) << c.right;
    EXPECT_EQ(validationMessage(config).empty(), c.valid) << c.right;
  }
  // The sum is 48000 + 160000 + 48000 = 256000 samples. The seconds keep one decimal even when
  // they are whole, and the next check shows that further decimals are not cut off.
  EXPECT_EQ(validationMessage(window(3.0, 10.0, 3.0)),
            "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = 16.0s (256000 "
            "samples) exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
  EXPECT_NE(validationMessage(window(2.0, 11.0, 2.0625)).find("= 15.0625s (241000 samples)"),
            std::string::npos);
}

TEST(SlidingWindowAsrConfigTest, SecondsThatCannotBeCountedInSamplesAreRejected) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A chunk without a sample would never advance the windows.
  for (const SlidingWindowAsrConfig& config :
       {window(nan, 1, 1), window(1, inf, 1), window(1, 1, -inf), window(-1, 1, 1), window(1, 0, 1),
        window(1, 0.00003, 1), window(1, 1e300, 1)}) {
    // NaN, both infinities and a negative context have no usable count, and 1e300 s exceeds a
    // 64-bit integer, so they must be refused before any conversion to samples. A chunk of 0.00003
    // s is positive but holds no whole sample, so it is refused like a chunk of zero.
    EXPECT_NE(validationMessage(config), "")
        << config.leftContextSeconds << " " << config.chunkSeconds << " " << config.rightContextSeconds;
  }
}

TEST(SlidingWindowAsrConfigTest, ApplyingReplacesOneOptionalAndTheRecognizerConfigurationFollows) {
  TdtConfig settings;
  settings.maxSymbolsPerStep = 3;
  // The applying calls return a changed configuration and leave the one they are called on alone,
  // so they can be chained, and the shared preset stays as it was.
  const SlidingWindowAsrConfig withLanguage =
      SlidingWindowAsrConfig::defaultConfig().applying(Language::german);
  const SlidingWindowAsrConfig both = withLanguage.applying(settings);
  EXPECT_EQ(both.language, Language::german);
  EXPECT_EQ(both.tdtConfig, settings);
  // The typed empty optional selects the overload for the language and clears it, where a plain
  // value would set it.
  EXPECT_FALSE(both.applying(std::optional<Language>()).language);

  const ASRConfig derived = SlidingWindowAsrConfig::defaultConfig().asrConfig();
  EXPECT_EQ(derived.tdtConfig.blankId, 8192);
  EXPECT_EQ(derived.tdtConfig.durationBins, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  // Without TDT settings of its own, the configuration derives exactly the recognizer's defaults,
  // blank id 8192 included.
  EXPECT_EQ(derived, ASRConfig());
  // Settings that were applied reach the recognizer unchanged; nothing from the defaults is mixed
  // in.
  EXPECT_EQ(both.asrConfig().tdtConfig, settings);
}

TEST(SlidingWindowAsrConfigTest, ErrorsDescribeThemselvesWithTheirPayload) {
  // Three of the errors wrap another exception and put its message after their own prefix. The
  // expected text takes that message from the same error, so rewording it does not break this
  // test.
  const auto underlying = std::make_exception_ptr(ASRError::invalidAudioData());
  const std::string cause = ASRError::invalidAudioData().what();
  struct Case {
    SlidingWindowAsrError error;
    std::string description;
  };
  for (const Case& c :
       {Case{SlidingWindowAsrError::streamAlreadyExists(AudioSource::system),
             "A stream already exists for source: system"},
        Case{SlidingWindowAsrError::audioBufferProcessingFailed(underlying),
             "Audio buffer processing failed: " + cause},
        Case{SlidingWindowAsrError::audioConversionFailed(underlying), "Audio conversion failed: " + cause},
        Case{SlidingWindowAsrError::modelProcessingFailed(underlying), "Model processing failed: " + cause},
        Case{SlidingWindowAsrError::invalidConfiguration("x"), "Invalid configuration: x"},
        Case{SlidingWindowAsrError::modelsNotLoaded(), "ASR models have not been loaded"},
        Case{SlidingWindowAsrError::bufferOverflow(), "Audio buffer overflow occurred"}}) {
    EXPECT_EQ(c.error.errorDescription(), c.description);
  }
}

TEST(SlidingWindowAsrConfigTest, AnUpdateWithoutTimingsHasNoTokenStrings) {
  // Two token ids but no timings: tokens() is read from the timings alone, so ids without timings
  // yield no strings.
  SlidingWindowTranscriptionUpdate update{.text = "hi", .tokenIds = {5, 6}};
  EXPECT_TRUE(update.tokens().empty());
  // The strings are handed on as they are, with the leading space that marks the start of a word.
  update.tokenTimings = {{.token = " h"}, {.token = "i"}};
  EXPECT_EQ(update.tokens(), (std::vector<std::string>{" h", "i"}));
}

}  // namespace
}  // namespace rivulet
