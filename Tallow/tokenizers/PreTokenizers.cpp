/*
 * Cuts text into pieces, either by collecting the matches of a regular expression or by splitting
 * around a delimiter. Several classes differ only in the expression they hand to
 * PatternPreTokenizer; the byte-level and metaspace ones also rewrite the text. Expressions held
 * by a pre-tokenizer are compiled in its constructor, so a bad one fails at load time.
 * PreTokenizerSequence chains stages through the list overload of the base class, each stage
 * cutting the pieces of the one before.
 */
#include "Tallow/tokenizers/PreTokenizers.hpp"

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"

namespace tallow {
namespace {

// The inside of a character class, without brackets, so that it can be placed in both [...] and
// [^...]. The ASCII ranges add symbols such as "$" and "+", which \p{P} does not cover.
constexpr const char* kPunctuation = R"(\p{P}\u0021-\u002F\u003A-\u0040\u005B-\u0060\u007B-\u007E)";

Regex compiled(const std::string& pattern) {
  auto regex = Regex::compile(pattern);
  if (!regex) throw TallowError::invalidConfiguration("Cannot build regexp from " + pattern);
  return std::move(*regex);
}

// Empty matches are dropped, so no empty piece comes out. Text between matches is lost unless the
// expression covers it.
std::vector<std::string> matchesOf(const Regex& re, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& match : re.matches(text))
    if (match.end > match.start) out.push_back(text.substr(match.start, match.end - match.start));
  return out;
}

}  // namespace

// Dispatches to the single-text override of the concrete class for each text. The same options go
// with each text, so a firstSection mark reaches all of them, not just the first.
std::vector<std::string> PreTokenizer::preTokenize(const std::vector<std::string>& texts,
                                                   const PreTokenizerOptions& options) const {
  std::vector<std::string> out;
  for (const auto& text : texts)
    for (auto& piece : preTokenize(text, options)) out.push_back(std::move(piece));
  return out;
}

PreTokenizerSequence::PreTokenizerSequence(const Config& config) {
  const auto children = config.member("pretokenizers").array();
  if (!children) throw TallowError::invalidConfiguration("No pretokenizers in Sequence");
  for (const auto& child : *children)
    if (auto preTokenizer = pre_tokenizer_factory::fromConfig(child))
      preTokenizers_.push_back(std::move(preTokenizer));
}

// Starts from the whole text as one piece and lets each stage cut further, so the order of the
// children matters. With no children the text comes back as a single piece.
std::vector<std::string> PreTokenizerSequence::preTokenize(const std::string& text,
                                                           const PreTokenizerOptions& options) const {
  std::vector<std::string> pieces{text};
  for (const auto& preTokenizer : preTokenizers_) pieces = preTokenizer->preTokenize(pieces, options);
  return pieces;
}

PatternPreTokenizer::PatternPreTokenizer(const std::string& pattern) : re_(compiled(pattern)) {}

std::vector<std::string> PatternPreTokenizer::preTokenize(const std::string& text,
                                                          const PreTokenizerOptions&) const {
  return matchesOf(re_, text);
}

ByteLevelPreTokenizer::ByteLevelPreTokenizer(const Config& config)
    : addPrefixSpace_(config.member("addPrefixSpace").boolean().value_or(false)),
      trimOffsets_(config.member("trimOffsets").boolean().value_or(true)),
      useRegex_(config.member("useRegex").boolean().value_or(true)),
      re_(compiled(kPattern)) {}

std::vector<std::string> ByteLevelPreTokenizer::preTokenize(const std::string& text,
                                                            const PreTokenizerOptions&) const {
  std::vector<std::string> pieces;
  if (useRegex_) {
    pieces = matchesOf(re_, text);
  } else {
    // Without the expression the text stays one piece, even when it is empty; the matching branch
    // yields no pieces for empty text.
    pieces.push_back(text);
  }
  for (auto& piece : pieces) {
    // The test looks for a raw space, so it has to run before encode rewrites the piece.
    if (addPrefixSpace_ && (piece.empty() || piece.front() != ' ')) piece.insert(piece.begin(), ' ');
    piece = byte_level::encode(piece);
  }
  return pieces;
}

// Alternates runs of punctuation with runs of everything else, white space included, so no text is
// lost: "a,b!!" gives "a", ",", "b", "!!".
PunctuationPreTokenizer::PunctuationPreTokenizer()
    : PatternPreTokenizer(std::string("[^") + kPunctuation + "]+|[" + kPunctuation + "]+") {}

// "ab123" gives "ab", "1", "2", "3" with individualDigits and "ab", "123" without.
DigitsPreTokenizer::DigitsPreTokenizer(const Config& config)
    : PatternPreTokenizer(config.member("individualDigits").boolean().value_or(false) ? R"([^\d]+|\d)"
                                                                                      : R"([^\d]+|\d+)") {}

WhitespacePreTokenizer::WhitespacePreTokenizer() : PatternPreTokenizer(R"(\S+)") {}

// White space is in neither alternative and disappears, and each punctuation character stands
// alone: "hi, you!!" gives "hi", ",", "you", "!", "!".
BertPreTokenizer::BertPreTokenizer()
    : PatternPreTokenizer(std::string(R"([^\s)") + kPunctuation + "]+|[" + kPunctuation + "]") {}

SplitPreTokenizer::SplitPreTokenizer(const Config& config)
    : invert_(config.member("invert").boolean().value_or(false)) {
  const Config pattern = config.member("pattern");
  // A literal "String" wins over a "Regex". With neither, pattern_ stays empty and preTokenize
  // returns the text uncut.
  if (auto text = pattern.member("String").string()) {
    pattern_ = SplitPattern{*text, false};
  } else if (auto source = pattern.member("Regex").string()) {
    pattern_ = SplitPattern{*source, true};
  }
}

std::vector<std::string> SplitPreTokenizer::preTokenize(const std::string& text,
                                                        const PreTokenizerOptions&) const {
  if (!pattern_) return {text};
  // invert matters only for literal patterns, where it leaves the separators out; a regular
  // expression includes them either way.
  const bool includeSeparators = pattern_->isRegularExpression || !invert_;
  return text_splitting::split(text, *pattern_, includeSeparators);
}

MetaspacePreTokenizer::MetaspacePreTokenizer(const Config& config)
    : addPrefixSpace_(config.member("addPrefixSpace").boolean().value_or(false)),
      replacement_(config.member("replacement").string().value_or(" ")) {
  // Falls back to replacement_, which the initializer list has already set. An absent or unknown
  // scheme below means always.
  stringReplacement_ = config.member("strRep").string().value_or(replacement_);
  const auto scheme = config.member("prependScheme").string();
  prependScheme_ = scheme == "first"   ? PrependScheme::first
                   : scheme == "never" ? PrependScheme::never
                                       : PrependScheme::always;
}

// With replacement "_", addPrefixSpace and the scheme always, "Hey you" becomes "Hey_you" and then
// "_Hey_you" before it is split.
std::vector<std::string> MetaspacePreTokenizer::preTokenize(const std::string& text,
                                                            const PreTokenizerOptions& options) const {
  std::string normalized;
  // Going byte by byte is fine for UTF-8, where a space byte never occurs inside a multi-byte
  // character.
  for (const char c : text) {
    if (c == ' ') {
      normalized += stringReplacement_;
    } else {
      normalized += c;
    }
  }
  const bool schemeAllows =
      prependScheme_ == PrependScheme::always ||
      (prependScheme_ == PrependScheme::first && options.contains(PreTokenizerOption::firstSection));
  // Prevents a doubled prefix on text that already begins with the replacement. A text shorter
  // than the replacement compares as different and can still get the prefix.
  const bool startsWithReplacement = normalized.compare(0, replacement_.size(), replacement_) == 0;
  const std::string prefix =
      addPrefixSpace_ && !startsWithReplacement && schemeAllows ? stringReplacement_ : "";
  // The replacement is searched literally: as a regular expression a "." or "|" in it
  // would match far more than itself.
  return text_splitting::split(prefix + normalized, SplitPattern{replacement_, false},
                               SplitDelimiterBehavior::mergedWithNext);
}

}  // namespace tallow
