#include "text_processing/src/Pipeline.hpp"

#include <algorithm>

#include "text_processing/src/Pretoken.hpp"
#include "text_processing/src/ReadingReach.hpp"
#include "text_processing/src/RuleTable.hpp"
#include "text_processing/src/SpanSearch.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Date.hpp"
#include "text_processing/src/itn/en/Decimal.hpp"
#include "text_processing/src/itn/en/Electronic.hpp"
#include "text_processing/src/itn/en/Idiom.hpp"
#include "text_processing/src/itn/en/Measure.hpp"
#include "text_processing/src/itn/en/Money.hpp"
#include "text_processing/src/itn/en/NumberCompound.hpp"
#include "text_processing/src/itn/en/Ordinal.hpp"
#include "text_processing/src/itn/en/Punctuation.hpp"
#include "text_processing/src/itn/en/Telephone.hpp"
#include "text_processing/src/itn/en/Time.hpp"
#include "text_processing/src/itn/en/Vocabulary.hpp"
#include "text_processing/src/itn/en/Whitelist.hpp"
#include "text_processing/src/itn/en/Word.hpp"

namespace text_processing {
namespace {

namespace en = itn::en;

// Priorities of the spoken-to-written sentence cascade.
constexpr std::uint8_t kCustomRulePriority = 110;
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

// The span limit of the sentence entry. From it up, numbers and addresses run on past the
// limit; a caller asking for shorter spans gets exactly those.
constexpr unsigned kDefaultMaxSpanTokens = 16;

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord) {
  return text.size() == lowerWord.size() &&
         std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// The user's rules as one parser among the others.
std::optional<std::string> parseRules(std::string_view text) { return RuleTable::shared().parse(text); }

// A whitelist phrase gives way to the user: when a rule matches any of its words, the
// phrase is left to the rule.
bool ruleWithin(std::string_view span) {
  const auto words = text::words(span);
  for (std::size_t begin = 0; begin < words.size(); ++begin) {
    for (std::size_t end = begin + 1; end <= words.size(); ++end) {
      if (RuleTable::shared().parse(text::join(words, begin, end))) return true;
    }
  }
  return false;
}

std::optional<SpanCandidate> candidate(std::optional<std::string> written, std::uint8_t priority) {
  if (!written) return std::nullopt;
  return SpanCandidate{std::move(*written), priority};
}

// What the sentence pipeline knows about a span before any parser runs.
struct SpanFacts {
  bool mayMatchRule = true;            // some rule begins with the span's first word
  bool everyTokenKnown = true;         // every token is in the parsers' vocabulary
  bool holdsTo = true;                 // a word "to" may stand inside it
  bool holdsAddress = true;            // a word "dot", or a spoken "http" or "w w w" at its start
  bool countWord = false;              // it starts with a scale word of a rough count (*a few hundred*)
  bool afterNumber = false;            // the token before it is a number, in words or digits
  bool afterDigits = false;            // the token before it is a number written in digits
  en::whitelist::Surroundings around;  // the sentence's casing and the token after the span
};

// In cased text a percent sign sits against its number (50%), as readers expect; lower-case
// text keeps the spaced form it has always had.
std::string tightPercent(std::string written) {
  if (written.ends_with(" %")) written.erase(written.size() - 2, 1);
  return written;
}

// The only parsers that can read a span holding words outside their vocabulary: the time
// parser's "Call at ten to five p m", the electronic addresses, and a sign before digits
// (*minus 4*; after a number, *5 minus 3*, it is the operation and stays a word).
std::optional<SpanCandidate> ordinaryWordsCascade(std::string_view span, std::string_view lower,
                                                  const SpanFacts& facts) {
  if (!facts.afterNumber) {
    if (auto written = en::cardinal::signedWrittenNumber(lower))
      return candidate(std::move(written), kCardinalPriority);
  }
  if (facts.holdsTo && lower.find(" to ") != std::string_view::npos &&
      en::time::endsWithMeridiemOrZone(lower)) {
    if (auto written = en::time::parse(span)) return candidate(std::move(written), kTimePriority);
  }
  if (facts.holdsAddress && (lower.find(" dot ") != std::string_view::npos || lower.starts_with("h t t p") ||
                             lower.starts_with("http") || lower.starts_with("w w w"))) {
    if (auto written = en::electronic::parse(span)) return candidate(std::move(written), kElectronicPriority);
  }
  return std::nullopt;
}

std::optional<SpanCandidate> knownWordsCascade(std::string_view span, bool aviationReading,
                                               bool keepSecondWord, const SpanFacts& facts) {
  using Parser = std::optional<std::string> (*)(std::string_view);
  if (auto written = en::whitelist::parsePhrase(span, facts.around); written && !ruleWithin(span)) {
    return candidate(std::move(written), kWhitelistPriority);
  }
  if (auto mark = en::punctuation::parse(span)) {
    // Marks sit the way they are written: "hello, how are you?", "(see below)". In cased
    // text "percent" is a sign only after a number (50%); elsewhere it is the word.
    auto glue = en::punctuation::attachment(*mark);
    if (facts.around.cased && *mark == "%") {
      if (!facts.afterDigits) return std::nullopt;
      glue = en::punctuation::Attachment::previous;
    }
    return SpanCandidate{std::move(*mark), kPunctuationPriority,
                         glue == en::punctuation::Attachment::previous ? Glue::previous
                         : glue == en::punctuation::Attachment::next   ? Glue::next
                                                                       : Glue::none};
  }

  struct Step {
    Parser parse;
    std::uint8_t priority;
  };
  static constexpr Step kBefore[] = {{en::money::parse, kMoneyPriority},
                                     {en::measure::parse, kMeasurePriority}};
  for (const auto& step : kBefore) {
    if (auto written = step.parse(span)) {
      if (facts.around.cased) *written = tightPercent(std::move(*written));
      return candidate(std::move(written), step.priority);
    }
  }
  if (aviationReading) {
    if (auto written = en::cardinal::parseWithReading(span, en::cardinal::wordsToNumberAviation)) {
      return candidate(std::move(written), kAviationPriority);
    }
  }
  static constexpr Step kAfter[] = {{en::date::parse, kDatePriority},
                                    {en::time::parse, kTimePriority},
                                    {en::electronic::parse, kElectronicPriority},
                                    {en::decimal::parse, kDecimalPriority}};
  for (const auto& step : kAfter) {
    if (auto written = step.parse(span)) return candidate(std::move(written), step.priority);
  }
  // In running text a lone "one" is a pronoun (*no one*, *one of them*) and stays a word; a
  // lone "second" is the unit of time (*wait a second*) when the caller keeps it a word.
  const bool oneWord = text::countWords(span) == 1;
  if (!(keepSecondWord && oneWord && equalsIgnoringAsciiCase(span, "second"))) {
    if (auto written = en::ordinal::parse(span)) return candidate(std::move(written), kOrdinalPriority);
  }
  if (!aviationReading && !(oneWord && equalsIgnoringAsciiCase(span, "one"))) {
    if (auto written = en::cardinal::parseWithReading(span, en::cardinal::wordsToNumber)) {
      return candidate(std::move(written), kCardinalPriority);
    }
  }
  return std::nullopt;
}

// `lower` is the span lower-cased; spans never have white space at their ends.
std::optional<SpanCandidate> cascadeOn(std::string_view span, std::string_view lower, bool aviationReading,
                                       bool keepSecondWord, const SpanFacts& facts) {
  if (facts.mayMatchRule) {
    if (auto written = RuleTable::shared().find(lower))
      return candidate(std::move(written), kCustomRulePriority);
  }
  if (facts.countWord) return std::nullopt;
  if (!facts.everyTokenKnown) return ordinaryWordsCascade(span, lower, facts);
  return knownWordsCascade(span, aviationReading, keepSecondWord, facts);
}

// The cascade of one sentence, with what can be known of each token worked out once.
class SentenceReader {
 public:
  SentenceReader(const std::vector<Pretoken>& tokens, const std::vector<std::string>& lowerTokens, bool cased,
                 bool aviationReading, bool keepSecondWord)
      : tokens_(tokens),
        cased_(cased),
        aviationReading_(aviationReading),
        keepSecondWord_(keepSecondWord),
        unknown_(tokens.size() + 1),
        to_(tokens.size() + 1),
        dot_(tokens.size() + 1),
        digits_(tokens.size()),
        number_(tokens.size()),
        reach_(lowerTokens),
        countWord_(en::idiom::roughCounts(lowerTokens)) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& lower = lowerTokens[i];
      unknown_[i + 1] = unknown_[i] + (en::vocabulary::isKnownToken(lower) ? 0 : 1);
      to_[i + 1] = to_[i] + (lower == "to" ? 1 : 0);
      dot_[i + 1] = dot_[i] + (lower == "dot" ? 1 : 0);
      digits_[i] = en::cardinal::isWrittenNumber(lower);
      number_[i] = digits_[i] || en::cardinal::wordsToNumber(lower).has_value();
    }
  }

  // Numbers and addresses may run on past the span limit; other readings stop at it.
  std::size_t reach(std::size_t begin, const SpanCandidate& found) const {
    if (found.priority == kCardinalPriority || found.priority == kAviationPriority) {
      return reach_.numberEnd(begin);
    }
    if (found.priority == kElectronicPriority) return reach_.addressEnd(begin);
    return begin;
  }

  std::optional<SpanCandidate> operator()(const Span& span) {
    // Spans from one position come longest first and each is a prefix of the first, so the
    // lower-case text is made once per position. Lower-casing can depend on what follows a
    // letter outside ASCII, so such spans are lower-cased on their own.
    if (span.begin != position_ || positionLower_.size() < span.text.size()) {
      position_ = span.begin;
      positionLower_ = text::lower(span.text);
      positionAscii_ = std::all_of(span.text.begin(), span.text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    const std::string ownLower = positionAscii_ ? std::string() : text::lower(span.text);
    const std::string_view lower = positionAscii_
                                       ? std::string_view(positionLower_).substr(0, span.text.size())
                                       : std::string_view(ownLower);
    SpanFacts facts;
    facts.countWord = countWord_[span.begin];
    const std::string_view firstWord = lower.substr(0, lower.find(' '));
    if (firstWord.size() != ruleFirstWordSize_ || span.begin != rulePosition_) {
      rulePosition_ = span.begin;
      ruleFirstWordSize_ = firstWord.size();
      ruleMayBegin_ = RuleTable::shared().mayBeginWith(firstWord);
    }
    facts.mayMatchRule = ruleMayBegin_;
    facts.everyTokenKnown = unknown_[span.end] == unknown_[span.begin];
    facts.holdsTo = span.end - span.begin >= 3 && to_[span.end - 1] > to_[span.begin + 1];
    facts.holdsAddress =
        dot_[span.end] > dot_[span.begin] || lower.starts_with('h') || lower.starts_with('w');
    if (span.begin > 0) {
      facts.afterDigits = digits_[span.begin - 1];
      facts.afterNumber = number_[span.begin - 1];
    }
    facts.around.cased = cased_;
    if (span.end < tokens_.size()) facts.around.nextWord = tokens_[span.end].text;
    return cascadeOn(span.text, lower, aviationReading_, keepSecondWord_, facts);
  }

 private:
  const std::vector<Pretoken>& tokens_;
  bool cased_;  // the sentence has capitals, as a cased recognizer writes it
  bool aviationReading_;
  bool keepSecondWord_;
  std::vector<std::size_t> unknown_;  // unknown_[i]: tokens outside the vocabulary among the first i
  std::vector<std::size_t> to_;       // the same count for the word "to"
  std::vector<std::size_t> dot_;      // and for the word "dot"
  std::vector<bool> digits_;          // digits_[i]: token i is a number written in digits
  std::vector<bool> number_;          // number_[i]: token i is a number, in words or digits
  ReadingReach reach_;
  std::vector<bool> countWord_;  // a scale word that is part of a rough count, not a number
  std::size_t position_ = static_cast<std::size_t>(-1);
  // Whether a rule begins with the first word of the spans at rulePosition_, a word of
  // ruleFirstWordSize_ bytes (a span that ends inside the first word has a shorter one).
  std::size_t rulePosition_ = static_cast<std::size_t>(-1);
  std::size_t ruleFirstWordSize_ = 0;
  bool ruleMayBegin_ = false;
  std::string positionLower_;
  bool positionAscii_ = true;
};

// Cuts each hyphenated number compound (*twenty-five*) into its two words, the second joined
// to the first, so that the parsers read it as the words it is spoken as. Only cased text is
// cut: that is how cased recognizers write compounds, and lower-case text keeps the hyphenated
// words it has always kept.
std::vector<Pretoken> splitNumberCompounds(std::vector<Pretoken> tokens) {
  std::vector<Pretoken> split;
  split.reserve(tokens.size());
  for (auto& token : tokens) {
    const auto hyphen = en::number_compound::hyphenAt(text::lower(token.text));
    if (!hyphen) {
      split.push_back(std::move(token));
      continue;
    }
    split.push_back(Pretoken{token.text.substr(0, *hyphen), token.separator});
    split.push_back(Pretoken{token.text.substr(*hyphen + 1), kCompoundJoint});
  }
  return split;
}

}  // namespace

std::string normalizeInner(std::string_view text, bool keepSecondWord) {
  const std::string_view trimmed = text::trim(text);
  using Parser = std::optional<std::string> (*)(std::string_view);
  static constexpr Parser kBeforeOrdinal[] = {
      parseRules,         en::whitelist::parse, en::punctuation::parse, en::word::parse,
      en::time::parse,    en::date::parse,      en::money::parse,       en::measure::parse,
      en::decimal::parse, en::telephone::parse, en::electronic::parse};
  for (Parser parse : kBeforeOrdinal) {
    if (auto written = parse(trimmed)) return *written;
  }
  if (!(keepSecondWord && equalsIgnoringAsciiCase(trimmed, "second"))) {
    if (auto written = en::ordinal::parse(trimmed)) return *written;
  }
  if (auto written = en::cardinal::parseWithReading(trimmed, en::cardinal::wordsToNumber)) return *written;
  return std::string(trimmed);
}

std::optional<SpanCandidate> sentenceCascade(std::string_view span, bool aviationReading,
                                             bool everyTokenKnown, bool keepSecondWord) {
  const text::Phrase phrase(span);
  SpanFacts facts;
  facts.everyTokenKnown = everyTokenKnown;
  return cascadeOn(phrase.spoken(), phrase.lower(), aviationReading, keepSecondWord, facts);
}

std::string normalizeSentenceInner(std::string_view text, unsigned maxSpanTokens, bool aviationReading,
                                   bool keepSecondWord) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return {};
  const bool cased = text::containsUpperLetter(trimmed);
  const auto tokens = cased ? splitNumberCompounds(pretokenize(trimmed)) : pretokenize(trimmed);
  std::vector<std::string> lowerTokens;
  lowerTokens.reserve(tokens.size());
  for (const auto& token : tokens) lowerTokens.push_back(text::lower(token.text));
  SentenceReader reader(tokens, lowerTokens, cased, aviationReading, keepSecondWord);
  SpanReach reach;
  if (maxSpanTokens >= kDefaultMaxSpanTokens) {
    reach = [&](std::size_t begin, const SpanCandidate& found) { return reader.reach(begin, found); };
  }
  return searchSpans(
      tokens, std::max(maxSpanTokens, 1u), [&](const Span& span) { return reader(span); }, reach);
}

}  // namespace text_processing
