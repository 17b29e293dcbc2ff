/*
 * Lays out final token lists for the post-processor types. Constructors read and check the
 * configuration up front, so postProcess only assembles a fresh vector from the first sequence,
 * the optional pair and the stored special tokens. Template items are interpreted at call time,
 * while the RoBERTa and BERT layouts are fixed in code. SequenceProcessing gets its children from
 * the factory and feeds the output of one into the next.
 */
#include "Tallow/tokenizers/PostProcessors.hpp"

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {
namespace ut = unicode_text;
namespace {

// Reads a required token entry and names the missing key in the error. The layouts below insert
// only the string half of the pair.
std::pair<std::uint64_t, std::string> specialToken(const Config& config, const char* name) {
  const auto token = config.member(name).token();
  if (!token)
    throw TallowError::invalidConfiguration(std::string("Missing `") + name + "` processor configuration");
  return *token;
}

void append(std::vector<std::string>& out, const std::vector<std::string>& tokens) {
  out.insert(out.end(), tokens.begin(), tokens.end());
}

// Looks the key up in camel case first and falls back to snake case only when that is null, so
// either spelling of a template item works. The result is null when the item has neither.
Config itemPart(const Config& item, const char* camel, const char* snake) {
  const Config part = item.member(camel);
  return part.isNull() ? item.member(snake) : part;
}

}  // namespace

// Both templates are required, even if the caller never passes a pair. Their items are stored as
// they are and not checked here.
TemplateProcessing::TemplateProcessing(const Config& config) {
  const auto single = config.member("single").array();
  if (!single) throw TallowError::invalidConfiguration("Missing `single` processor configuration");
  const auto pair = config.member("pair").array();
  if (!pair) throw TallowError::invalidConfiguration("Missing `pair` processor configuration");
  single_ = *single;
  pair_ = *pair;
}

// Walks the pair template when a pair is given, otherwise the single one. With items [CLS], A,
// [SEP] and tokens x, y the result is [CLS], x, y, [SEP], or just x, y when special tokens are
// off.
std::vector<std::string> TemplateProcessing::postProcess(
    const std::vector<std::string>& tokens, const std::optional<std::vector<std::string>>& tokensPair,
    bool addSpecialTokens) const {
  std::vector<std::string> out;
  for (const auto& item : tokensPair ? pair_ : single_) {
    if (const auto special = itemPart(item, "SpecialToken", "special_token").member("id").string()) {
      if (addSpecialTokens) out.push_back(*special);
      // A special item is finished here even when its token was left out, so it is not looked at
      // as a sequence.
      continue;
    }
    const auto sequence = itemPart(item, "Sequence", "sequence").member("id").string();
    // Items with any other id, or with none, add nothing; so does "B" when there is no pair.
    if (sequence == "A") {
      append(out, tokens);
    } else if (sequence == "B" && tokensPair) {
      append(out, *tokensPair);
    }
  }
  return out;
}

// Tokens go through unchanged, and the other two arguments have no effect.
std::vector<std::string> ByteLevelPostProcessor::postProcess(const std::vector<std::string>& tokens,
                                                             const std::optional<std::vector<std::string>>&,
                                                             bool) const {
  return tokens;
}

// sep_ is declared before cls_ and so initialized first: when both are missing, the error names
// `sep`.
RobertaProcessing::RobertaProcessing(const Config& config)
    : sep_(specialToken(config, "sep")),
      cls_(specialToken(config, "cls")),
      addPrefixSpace_(config.member("addPrefixSpace").boolean().value_or(true)) {
  // The files write "trim_offsets"; the singular form is read as well.
  auto trim = config.member("trimOffsets").boolean();
  // Tests whether a value was found, not whether it is true: an explicit false in the first key is
  // kept and the second key is not read.
  if (!trim) trim = config.member("trimOffset").boolean();
  trimOffset_ = trim.value_or(true);
}

// Counts in characters rather than bytes, so a multi-byte space is removed or kept whole. With
// addPrefixSpace_ one white character survives on each side: two spaces, "hi", two spaces becomes
// " hi ". Without it the result is "hi".
std::string RobertaProcessing::trimmed(const std::string& token) const {
  const auto characters = ut::characters(token);
  auto white = [&](std::size_t i) {
    if (addPrefixSpace_) return ut::isWhiteSpace(ut::firstCodePoint(characters[i]));
    const char32_t c = ut::firstCodePoint(characters[i]);
    // This narrower test takes only tabs and space separators, so a newline at the edge stays when
    // addPrefixSpace_ is false.
    return c == 0x09 || ut::isSpaceSeparator(c);
  };
  std::size_t begin = 0;
  while (begin < characters.size() && white(begin)) ++begin;
  std::size_t end = characters.size();
  while (end > begin && white(end - 1)) --end;
  if (addPrefixSpace_) {
    // Keep the last character of the leading run and the first of the trailing run; a
    // token made only of white space keeps at most its middle, never overlapping.
    if (begin == characters.size()) {
      if (characters.size() == 1) return token;
      return characters.size() == 2 ? std::string() : std::string(characters[1]);
    }
    // Steps back over one white character on each side, if there was one. The text between begin
    // and end is not empty here, so the widened range cannot overlap itself.
    if (begin > 0) --begin;
    if (end < characters.size()) ++end;
  }
  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += characters[i];
  return out;
}

std::vector<std::string> RobertaProcessing::postProcess(
    const std::vector<std::string>& tokens, const std::optional<std::vector<std::string>>& tokensPair,
    bool addSpecialTokens) const {
  auto prepared = [&](const std::vector<std::string>& list) {
    if (!trimOffset_) return list;
    std::vector<std::string> out;
    // A token trimmed down to nothing stays as an empty string, so the list keeps its length.
    for (const auto& token : list) out.push_back(trimmed(token));
    return out;
  };
  const auto first = prepared(tokens);
  const auto second = tokensPair ? std::optional(prepared(*tokensPair)) : std::nullopt;
  std::vector<std::string> out;
  if (!addSpecialTokens) {
    append(out, first);
    if (second) append(out, *second);
    return out;
  }
  out.push_back(cls_.second);
  append(out, first);
  out.push_back(sep_.second);
  // An empty pair counts as no pair, which avoids a run of bare separators. For a and b the result
  // is cls, a, sep, sep, b, sep.
  if (second && !second->empty()) {
    out.push_back(sep_.second);
    append(out, *second);
    out.push_back(sep_.second);
  }
  return out;
}

BertProcessing::BertProcessing(const Config& config)
    : sep_(specialToken(config, "sep")), cls_(specialToken(config, "cls")) {}

std::vector<std::string> BertProcessing::postProcess(
    const std::vector<std::string>& tokens, const std::optional<std::vector<std::string>>& tokensPair,
    bool addSpecialTokens) const {
  std::vector<std::string> out;
  if (!addSpecialTokens) {
    append(out, tokens);
    if (tokensPair) append(out, *tokensPair);
    return out;
  }
  out.push_back(cls_.second);
  append(out, tokens);
  out.push_back(sep_.second);
  // Only one separator stands between the sequences, unlike in RobertaProcessing: a and b give
  // cls, a, sep, b, sep.
  if (tokensPair && !tokensPair->empty()) {
    append(out, *tokensPair);
    out.push_back(sep_.second);
  }
  return out;
}

// A child without a string "type" yields null from the factory and is skipped, so processors_
// holds no null pointers.
SequenceProcessing::SequenceProcessing(const Config& config) {
  const auto children = config.member("processors").array();
  if (!children) throw TallowError::invalidConfiguration("Missing `processors` configuration");
  for (const auto& child : *children)
    if (auto processor = post_processor_factory::fromConfig(child))
      processors_.push_back(std::move(processor));
}

// Only the first processor sees the pair. Its output is already one merged list, so later ones
// receive that list without a pair. The flag goes to each of them, which means that two inserting
// processors would both add their special tokens.
std::vector<std::string> SequenceProcessing::postProcess(
    const std::vector<std::string>& tokens, const std::optional<std::vector<std::string>>& tokensPair,
    bool addSpecialTokens) const {
  if (processors_.empty()) return tokens;
  auto out = processors_.front()->postProcess(tokens, tokensPair, addSpecialTokens);
  for (std::size_t i = 1; i < processors_.size(); ++i)
    out = processors_[i]->postProcess(out, std::nullopt, addSpecialTokens);
  return out;
}

}  // namespace tallow
