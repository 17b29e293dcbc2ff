#include "Rivulet/tts/neutts/detail/NeuTtsSplitPattern.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"

namespace rivulet::neutts_detail {
namespace {

// The engine's steps one search may take: a pattern from a downloaded tokenizer.json with
// nested repeats ("(\w+)+!") backtracks exponentially in the text's length, and the
// tokenizer's own pattern needs a tiny part of this for any piece.
constexpr int32_t kSearchStepLimit = 1000;

}  // namespace

struct NeuTtsSplitPattern::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

NeuTtsSplitPattern::NeuTtsSplitPattern(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  impl_->pattern.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0,
      parseError, status));
  if (U_FAILURE(status) || !impl_->pattern)
    throw NeuTtsError::invalidSplitPattern(std::string(u_errorName(status)) + " at offset " +
                                           std::to_string(parseError.offset));
}

NeuTtsSplitPattern::~NeuTtsSplitPattern() = default;

std::vector<std::string> NeuTtsSplitPattern::pieces(std::string_view text) const {
  const icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(unicode, status));
  std::vector<std::string> result;
  if (U_FAILURE(status) || !matcher) return result;
  matcher->setTimeLimit(kSearchStepLimit, status);
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status)) break;
    if (end <= start) continue;
    std::string piece;
    unicode.tempSubStringBetween(start, end).toUTF8String(piece);
    result.push_back(std::move(piece));
  }
  // A search stopped by the engine's limits would drop the rest of the text.
  if (U_FAILURE(status)) throw NeuTtsError::splitPatternRunaway(u_errorName(status));
  return result;
}

}  // namespace rivulet::neutts_detail
