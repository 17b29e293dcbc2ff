/*
 * Turns spoken English into written form in two ways. For one expression, a fixed list of parsers
 * runs over the whole trimmed text and the first answer is returned. For a sentence, the text is
 * split into tokens and the span search calls a cascade on each span it tries; the cascade also
 * stops at its first answer, but adds a priority and, for punctuation, which neighbour the mark
 * sticks to. In both, the order of the parsers decides how an ambiguous phrase reads, and user
 * rules come first.
 */
#include "text_processing/src/pipeline.hpp"

#include <algorithm>

#include "text_processing/src/custom_rules.hpp"
#include "text_processing/src/itn/en/cardinal.hpp"
#include "text_processing/src/itn/en/date.hpp"
#include "text_processing/src/itn/en/decimal.hpp"
#include "text_processing/src/itn/en/electronic.hpp"
#include "text_processing/src/itn/en/measure.hpp"
#include "text_processing/src/itn/en/money.hpp"
#include "text_processing/src/itn/en/ordinal.hpp"
#include "text_processing/src/itn/en/punctuation.hpp"
#include "text_processing/src/itn/en/telephone.hpp"
#include "text_processing/src/itn/en/time.hpp"
#include "text_processing/src/itn/en/whitelist.hpp"
#include "text_processing/src/itn/en/word.hpp"
#include "text_processing/src/pretokenize.hpp"
#include "text_processing/src/span_search.hpp"
#include "text_processing/src/text.hpp"

namespace text_processing {
namespace {

namespace en = itn::en;

// Priorities of the spoken-to-written sentence cascade.
constexpr std::uint8_t kCustomRulePriority = 110;
// The cascade below tries its parsers in the descending order of these values and stops at the
// first answer, so a changed value should go with a moved step, or the two orders drift apart.
constexpr std::uint8_t kWhitelistPriority = 100;
constexpr std::uint8_t kPunctuationPriority = 98;
constexpr std::uint8_t kMoneyPriority = 95;
constexpr std::uint8_t kMeasurePriority = 90;
constexpr std::uint8_t kAviationPriority = 89;
constexpr std::uint8_t kDatePriority = 88;
constexpr std::uint8_t kTimePriority = 85;
constexpr std::uint8_t kElectronicPriority = 82;
constexpr std::uint8_t kDecimalPriority = 80;
constexpr std::uint8_t kOrdinalPriority = 75;
constexpr std::uint8_t kCardinalPriority = 70;

// Folds only `text`, so `lowerWord` must already be lower case. The size test comes first because
// `std::equal` is given no end for the second range.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord) {
  return text.size() == lowerWord.size() &&
         std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// A whitelist phrase gives way to the user: when a rule matches any of its words, the
// phrase is left to the rule.
bool ruleWithin(std::string_view span) {
  const auto words = text::words(span);
  for (std::size_t begin = 0; begin < words.size(); ++begin) {
    // Tries each unbroken run of words, the whole span included: three words give six runs. The
    // work grows with the square of the word count.
    for (std::size_t end = begin + 1; end <= words.size(); ++end) {
      if (custom_rules::parse(text::join(words, begin, end))) return true;
    }
  }
  return false;
}

// The answer of the first parser that accepts the span. Nothing means that this span stays
// unclaimed; the search still tries shorter spans from the same start.
std::optional<SpanCandidate> sentenceCascade(std::string_view span, bool aviation_reading) {
  using Parser = std::optional<std::string> (*)(std::string_view);
  auto candidate = [](std::optional<std::string> written, std::uint8_t priority) -> std::optional<SpanCandidate> {
    if (!written) return std::nullopt;
    return SpanCandidate{std::move(*written), priority};
  };

  if (auto written = custom_rules::parse(span)) return candidate(std::move(written), kCustomRulePriority);
  // The phrase lookup stands before `ruleWithin`, so the costly run over all word groups happens
  // only for spans that are whitelist phrases. When a rule does match inside, the span falls
  // through to the parsers below, and the search can still reach the rule's own words as a shorter
  // span.
  if (auto written = en::whitelist::parse_phrase(span); written && !ruleWithin(span)) {
    return candidate(std::move(written), kWhitelistPriority);
  }
  if (auto mark = en::punctuation::parse(span)) {
    // Marks sit the way they are written: "hello, how are you?", "(see below)".
    const auto glue = en::punctuation::attachment(*mark);
    // `glue` is worked out before this line because the mark's text is moved away here.
    return SpanCandidate{std::move(*mark), kPunctuationPriority,
                         glue == en::punctuation::Attachment::previous ? Glue::previous
                         : glue == en::punctuation::Attachment::next   ? Glue::next
                                                                       : Glue::none};
  }

  struct Step {
    Parser parse;
    std::uint8_t priority;
  };
  // The parsers stand in two tables because the aviation reading, which needs a second argument
  // and a flag, has its place between measure and date.
  const Step before[] = {{en::money::parse, kMoneyPriority}, {en::measure::parse, kMeasurePriority}};
  for (const auto& step : before) {
    if (auto written = step.parse(span)) return candidate(std::move(written), step.priority);
  }
  // With this flag on, the plain cardinal step at the end is skipped, so a number that the
  // aviation reading refuses is not picked up there in its everyday form.
  if (aviation_reading) {
    if (auto written = en::cardinal::parse_with_reading(span, en::cardinal::words_to_number_aviation)) {
      return candidate(std::move(written), kAviationPriority);
    }
  }
  const Step after[] = {{en::date::parse, kDatePriority},
                        {en::time::parse, kTimePriority},
                        {en::electronic::parse, kElectronicPriority},
                        {en::decimal::parse, kDecimalPriority}};
  for (const auto& step : after) {
    if (auto written = step.parse(span)) return candidate(std::move(written), step.priority);
  }
  // In running text a lone "second" is the unit of time (*wait a second*) and a lone "one"
  // a pronoun (*no one*, *one of them*): both stay words.
  const bool oneWord = text::countWords(span) == 1;
  // Only the lone word is held back: *twenty second* has two words and still reaches the ordinal
  // parser.
  if (!(oneWord && equalsIgnoringAsciiCase(span, "second"))) {
    if (auto written = en::ordinal::parse(span)) return candidate(std::move(written), kOrdinalPriority);
  }
  // *one* is held back only when it is the whole span, so a longer number such as *twenty one* is
  // still converted.
  if (!aviation_reading && !(oneWord && equalsIgnoringAsciiCase(span, "one"))) {
    if (auto written = en::cardinal::parse_with_reading(span, en::cardinal::words_to_number)) {
      return candidate(std::move(written), kCardinalPriority);
    }
  }
  return std::nullopt;
}

}  // namespace

// Unlike the sentence search, this takes the first answer as it comes, without checking that it
// differs from the input.
std::string normalize_inner(std::string_view text, bool keep_second_word) {
  const std::string_view trimmed = text::trim(text);
  using Parser = std::optional<std::string> (*)(std::string_view);
  // Order matters: the letter and number reading of `word`, for instance, is tried before time,
  // date and money. Ordinal and cardinal are kept out of the list because the first depends on
  // `keep_second_word` and the second takes an extra argument.
  static constexpr Parser kBeforeOrdinal[] = {
      custom_rules::parse,   en::whitelist::parse, en::punctuation::parse, en::word::parse,
      en::time::parse,       en::date::parse,      en::money::parse,       en::measure::parse,
      en::decimal::parse,    en::telephone::parse, en::electronic::parse};
  for (Parser parse : kBeforeOrdinal) {
    if (auto written = parse(trimmed)) return *written;
  }
  // With `keep_second_word` set, a lone *second* skips the ordinal parser and goes on to the
  // cardinal one; if that has no answer, the word is returned as it came.
  if (!(keep_second_word && equalsIgnoringAsciiCase(trimmed, "second"))) {
    if (auto written = en::ordinal::parse(trimmed)) return *written;
  }
  if (auto written = en::cardinal::parse_with_reading(trimmed, en::cardinal::words_to_number)) return *written;
  return std::string(trimmed);
}

std::string normalize_sentence_inner(std::string_view text, unsigned max_span_tokens, bool aviation_reading,
                                     bool keep_second_word) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return {};
  const auto tokens = pretokenize(trimmed);
  // The lambda holds `aviation_reading` by reference, which is fine as the search runs the cascade
  // before it returns.
  return search_spans(tokens, std::max(max_span_tokens, 1u),
                      [&](std::string_view span) { return sentenceCascade(span, aviation_reading); });
}

}  // namespace text_processing
