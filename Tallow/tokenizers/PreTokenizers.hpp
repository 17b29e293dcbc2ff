// The pre-tokenizer classes: sequence, byte-level, punctuation, digits, split, white space,
// metaspace and BERT. Each is immutable after construction; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tallow/tokenizers/PreTokenizer.hpp"
#include "Tallow/tokenizers/Regex.hpp"
#include "Tallow/tokenizers/TextSplitting.hpp"

namespace tallow {

// Runs its children in configuration order, each on all the pieces left by the previous one.
class PreTokenizerSequence : public PreTokenizer {
 public:
  // Throws TallowError "No pretokenizers in Sequence" without a "pretokenizers" array.
  explicit PreTokenizerSequence(const Config& config);
  // An override with this name hides the list overload of PreTokenizer for calls made through the
  // derived type. Call the list form through a PreTokenizer pointer or reference, as the sequence
  // does with its children.
  std::vector<std::string> preTokenize(const std::string& text,
                                       const PreTokenizerOptions& options) const override;

 private:
  // Never holds null: children for which the factory returns nothing are left out.
  std::vector<std::shared_ptr<const PreTokenizer>> preTokenizers_;
};

// The pieces are the matches of one fixed expression, in order; uncovered text is dropped.
class PatternPreTokenizer : public PreTokenizer {
 public:
  // Throws TallowError when the pattern does not compile.
  explicit PatternPreTokenizer(const std::string& pattern);
  std::vector<std::string> preTokenize(const std::string& text,
                                       const PreTokenizerOptions& options) const override;

 private:
  Regex re_;
};

// Cuts text with kPattern, or keeps it whole when useRegex is false, then passes each piece
// through the byte-level encoding.
class ByteLevelPreTokenizer : public PreTokenizer {
 public:
  // A word takes one preceding space with it, and contractions split off: "don't go" gives "don",
  // "'t", " go". The lookahead makes a longer run of spaces give up its last one to the next word,
  // so two spaces before "x" yield " " and " x".
  static constexpr const char* kPattern =
      R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";
  explicit ByteLevelPreTokenizer(const Config& config);
  std::vector<std::string> preTokenize(const std::string& text,
                                       const PreTokenizerOptions& options) const override;

 private:
  bool addPrefixSpace_;
  bool trimOffsets_;
  bool useRegex_;
  Regex re_;
};

class PunctuationPreTokenizer : public PatternPreTokenizer {
 public:
  PunctuationPreTokenizer();
};

class DigitsPreTokenizer : public PatternPreTokenizer {
 public:
  explicit DigitsPreTokenizer(const Config& config);
};

class WhitespacePreTokenizer : public PatternPreTokenizer {
 public:
  WhitespacePreTokenizer();
};

class BertPreTokenizer : public PatternPreTokenizer {
 public:
  BertPreTokenizer();
};

// Splits around a configured literal or regular expression, unlike the pattern classes, which
// collect matches.
class SplitPreTokenizer : public PreTokenizer {
 public:
  explicit SplitPreTokenizer(const Config& config);
  std::vector<std::string> preTokenize(const std::string& text,
                                       const PreTokenizerOptions& options) const override;

 private:
  // Empty when the configuration has neither a literal nor a regular expression.
  std::optional<SplitPattern> pattern_;
  bool invert_;
};

// Replaces spaces with a marker string, may put one in front, and splits at the marker.
class MetaspacePreTokenizer : public PreTokenizer {
 public:
  // Says which sections may get the prefix: first needs the firstSection option, always ignores
  // it. addPrefixSpace_ must be true in either case.
  enum class PrependScheme { first, never, always };
  explicit MetaspacePreTokenizer(const Config& config);
  std::vector<std::string> preTokenize(const std::string& text,
                                       const PreTokenizerOptions& options) const override;

 private:
  bool addPrefixSpace_;
  // The string searched for when splitting; stringReplacement_ is the one written in place of
  // spaces.
  std::string replacement_;
  std::string stringReplacement_;
  PrependScheme prependScheme_;
};

}  // namespace tallow
