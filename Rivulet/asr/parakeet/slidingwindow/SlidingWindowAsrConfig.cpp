/*
 * Holds the presets, the checks and the seconds-to-samples arithmetic of the sliding-window
 * settings. Each length is turned into samples on its own by slidingWindowSamples, and
 * windowSamples adds the results. validate has to accept a configuration before those counts mean
 * anything, since it first bounds the seconds and then compares the sum with the model's input.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrError.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kSampleRate = 16000;
// At 16 kHz this is 240000 / 16000 = 15 seconds.
constexpr std::int64_t kMaxModelSamples = 240000;
// Far beyond any real window, and small enough that three of them add up in 64 bits.
constexpr double kLargestSeconds = 1e12;

// The shortest text that reads back as the same double, with ".0" on whole numbers.
std::string shortestDecimal(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string result(text, error == std::errc() ? end : text);
  // 11 prints as "11" and becomes "11.0", while 1e+12 already has an exponent and "nan" is not
  // finite, so both stay as they are.
  if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

// Zero passes, so a window may have no context. NaN and infinities fail the first test.
void checkSeconds(const char* name, double seconds) {
  if (std::isfinite(seconds) && seconds >= 0 && seconds <= kLargestSeconds) return;
  throw SlidingWindowAsrError::invalidConfiguration(std::string(name) + " = " + shortestDecimal(seconds) +
                                                    " is not a usable number of seconds");
}

}  // namespace

// For example 2.0 gives 32000 samples, and 0.00001 gives 0.16, which becomes 0.
std::int64_t slidingWindowSamples(double seconds) {
  return static_cast<std::int64_t>(seconds * static_cast<double>(kSampleRate));
}

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::defaultConfig() {
  static const SlidingWindowAsrConfig config{};
  return config;
}

const SlidingWindowAsrConfig& SlidingWindowAsrConfig::streaming() {
  static const SlidingWindowAsrConfig config{.hypothesisChunkSeconds = 1.0, .confirmationThreshold = 0.8};
  return config;
}

// The hypothesis length is half the chunk, capped at one second: a chunk of 1.0 gives 0.5 and a
// chunk of 11.0 gives 1.0.
SlidingWindowAsrConfig SlidingWindowAsrConfig::custom(double chunkDuration, double confirmationThreshold) {
  // std::fmin ignores a NaN operand: a NaN chunk gives 1.0.
  return {.chunkSeconds = chunkDuration,
          .hypothesisChunkSeconds = std::fmin(chunkDuration * 0.5, 1.0),
          .confirmationThreshold = confirmationThreshold};
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(const TdtConfig& settings) const {
  SlidingWindowAsrConfig copy = *this;
  copy.tdtConfig = settings;
  return copy;
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(std::optional<Language> hint) const {
  SlidingWindowAsrConfig copy = *this;
  copy.language = hint;
  return copy;
}

// Truncating before adding keeps the sum equal to the three counts the manager gives its sample
// buffer. The defaults make 32000 + 176000 + 32000 = 240000, exactly the model's limit.
std::int64_t SlidingWindowAsrConfig::windowSamples() const {
  return slidingWindowSamples(leftContextSeconds) + slidingWindowSamples(chunkSeconds) +
         slidingWindowSamples(rightContextSeconds);
}

// The range checks come first because converting a NaN or an oversized double to an integer is
// undefined.
void SlidingWindowAsrConfig::validate() const {
  checkSeconds("chunkSeconds", chunkSeconds);
  checkSeconds("leftContextSeconds", leftContextSeconds);
  checkSeconds("rightContextSeconds", rightContextSeconds);
  // Windows advance by the chunk: a chunk without a sample would never move on.
  if (slidingWindowSamples(chunkSeconds) < 1)
    throw SlidingWindowAsrError::invalidConfiguration("chunkSeconds = " + shortestDecimal(chunkSeconds) +
                                                      " holds no sample at 16 kHz");
  const std::int64_t samples = windowSamples();
  if (samples <= kMaxModelSamples) return;
  throw SlidingWindowAsrError::invalidConfiguration(
      "leftContextSeconds + chunkSeconds + rightContextSeconds = " +
      shortestDecimal((leftContextSeconds + chunkSeconds) + rightContextSeconds) + "s (" +
      std::to_string(samples) +
      " samples) exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
}

// The language hint is not part of the result; the manager passes it along with each window.
ASRConfig SlidingWindowAsrConfig::asrConfig() const {
  return ASRConfig(kSampleRate, tdtConfig.value_or(TdtConfig::defaultConfig()), 1024, 4, true, 480000,
                   std::nullopt, false, true, 1.5);
}

}  // namespace rivulet
