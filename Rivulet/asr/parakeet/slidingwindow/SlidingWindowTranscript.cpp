/*
 * Builds the transcript one window behind: a confirmed window moves the previous window's text
 * into the confirmed part and takes its place as the volatile text. An unconfirmed window just
 * replaces the volatile text, leaving the confirmed part alone.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowTranscript.hpp"

#include "Rivulet/core/DecimalText.hpp"

namespace rivulet {

SlidingWindowTranscript::SlidingWindowTranscript() : logger_("SlidingWindowASR") {}

void SlidingWindowTranscript::update(const std::string& text, float confidence, bool confirmed,
                                     double receivedSeconds, double minContextSeconds) {
  if (confirmed) {
    // After confirmed windows "hello" and "world", confirmed_ is "hello" and volatile_ is "world".
    // Empty volatile text is skipped so that no stray space is added.
    if (!volatile_.empty()) {
      if (!confirmed_.empty()) confirmed_ += ' ';
      confirmed_ += volatile_;
    }
    volatile_ = text;
    logger_.debug("CONFIRMED (" + std::to_string(confidence) + ", " + fixedDecimals(receivedSeconds, 1) +
                  "s context): promoted to confirmed; new volatile '" + text + "'");
    return;
  }
  volatile_ = text;
  const std::string reason = receivedSeconds < minContextSeconds
                                 ? "insufficient context (" + fixedDecimals(receivedSeconds, 1) + "s)"
                                 : std::string("low confidence");
  logger_.debug("VOLATILE (" + std::to_string(confidence) + "): " + reason + " - updated volatile '" + text +
                "'");
}

void SlidingWindowTranscript::clear() {
  volatile_.clear();
  confirmed_.clear();
}

std::string SlidingWindowTranscript::joined() const {
  std::string text = confirmed_;
  if (!volatile_.empty()) text += (text.empty() ? "" : " ") + volatile_;
  return text;
}

}  // namespace rivulet
