/*
 * Turns text into ids and back. tokenize cuts the text at added tokens, keeps those as they are,
 * and sends the other sections through normalizer, pre-tokenizer and model in that order; encode
 * then applies the post-processor and looks up ids. decode maps ids to strings, runs the decoder,
 * joins the fragments and cleans up spacing. The constructor sets up these stages from the
 * configuration. Normalizer, pre-tokenizer, post-processor and decoder may be null, and their
 * input then passes unchanged; the model is called without such a check.
 */
#include "Tallow/tokenizers/PreTrainedTokenizer.hpp"

#include <algorithm>

#include "Tallow/tokenizers/TextSplitting.hpp"
#include "Tallow/tokenizers/TokenizerModel.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"
#include "platform/core/TextReplace.hpp"

namespace tallow {
namespace {

// One added token for the pattern; prefix and suffix come from lstrip and rstrip and say on which
// side white space is matched along with it.
struct AddedTokenEntry {
  std::string content;
  bool prefix;
  bool suffix;
};

// Every ASCII character but letters and digits is escaped; others match themselves.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte)) out += '\\';
    out += c;
  }
  return out;
}

// Joins the added tokens into one alternation. A token <m> with lstrip set contributes \s*(\<m\>):
// the white space is matched but stays outside the group that holds the content.
std::optional<Regex> addedTokensPattern(const Config::Array& elements) {
  std::vector<AddedTokenEntry> entries;
  for (const auto& element : elements) {
    const auto content = element.member("content").string();
    if (!content || element.kind() != Config::Kind::dictionary) continue;
    entries.push_back({*content, element.member("lstrip").boolean().value_or(false),
                       element.member("rstrip").boolean().value_or(false)});
  }
  // Longer contents go first because alternatives are tried in order: with "ab" before "abc", the
  // text "abc" would match only "ab". The stable sort keeps configuration order among equal
  // lengths.
  std::stable_sort(entries.begin(), entries.end(), [](const AddedTokenEntry& a, const AddedTokenEntry& b) {
    return unicode_text::characterCount(a.content) > unicode_text::characterCount(b.content);
  });
  std::string pattern;
  for (const auto& entry : entries) {
    if (!pattern.empty()) pattern += '|';
    if (entry.prefix) pattern += R"(\s*)";
    pattern += "(" + escaped(entry.content) + ")";
    if (entry.suffix) pattern += R"(\s*)";
  }
  // No added tokens: no pattern, so the whole text is one section.
  if (pattern.empty()) return std::nullopt;
  return Regex::compile(pattern);
}

}  // namespace

// Collects the added tokens first, since the decoder and the model are both built from them, then
// creates each stage from its own part of the tokenizer data.
PreTrainedTokenizer::PreTrainedTokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                                         bool strict) {
  const auto elements = tokenizerData.member("addedTokens").array().value_or(Config::Array{});
  AddedTokenIds addedTokenIds;
  for (const auto& element : elements) {
    const auto id = element.member("id").integer();
    const auto content = element.member("content").string();
    // An entry needs both an id and a content to be registered. If a content appears twice, the
    // later id replaces the earlier one in addedTokenIds.
    if (!id || !content) continue;
    addedTokenIds[*content] = static_cast<int>(*id);
    if (element.member("special").boolean().value_or(false)) specialTokens_[*content] = static_cast<int>(*id);
  }
  addedTokensRegex_ = addedTokensPattern(elements);
  for (const auto& [content, id] : addedTokenIds) addedTokens_.insert(content);
  for (const auto& [content, id] : specialTokens_) specialTokenIds_.insert(id);

  preTokenizer_ = pre_tokenizer_factory::fromConfig(tokenizerData.member("preTokenizer"));
  normalizer_ = normalizer_factory::fromConfig(tokenizerData.member("normalizer"));
  postProcessor_ = post_processor_factory::fromConfig(tokenizerData.member("postProcessor"));
  // The decoder factory receives the address of addedTokens_, so the set must be filled before
  // this call.
  decoder_ = decoder_factory::fromConfig(tokenizerData.member("decoder"), &addedTokens_);
  cleanUpTokenizationSpaces_ = tokenizerConfig.member("cleanUpTokenizationSpaces").boolean().value_or(true);
  tokenizerConfig_ = tokenizerConfig;
  model_ = tokenizer_model::from(tokenizerConfig, tokenizerData, addedTokenIds, strict);
}

std::vector<std::string> PreTrainedTokenizer::preTokenize(const std::string& text,
                                                          const PreTokenizerOptions& options) const {
  if (!preTokenizer_) return {text};
  return preTokenizer_->preTokenize(text, options);
}

std::string PreTrainedTokenizer::normalize(const std::string& text) const {
  return normalizer_ ? normalizer_->normalize(text) : text;
}

// This tokenizer handles single sequences only, so the pair is always absent.
std::vector<std::string> PreTrainedTokenizer::postProcess(const std::vector<std::string>& tokens,
                                                          bool addSpecialTokens) const {
  return postProcessor_ ? postProcessor_->postProcess(tokens, std::nullopt, addSpecialTokens) : tokens;
}

std::vector<std::string> PreTrainedTokenizer::decodeTokens(const std::vector<std::string>& tokens) const {
  return decoder_ ? decoder_->decode(tokens) : tokens;
}

// Undoes the spaces that joining tokens leaves around punctuation and English contractions. The
// replacements run in table order, each over the result of the one before: "do n't stop ." becomes
// "do n't stop." and then "don't stop.".
std::string PreTrainedTokenizer::cleanUp(const std::string& text) const {
  if (!cleanUpTokenizationSpaces_) return text;
  static const std::pair<const char*, const char*> kReplacements[] = {
      {" .", "."},     {" ?", "?"},   {" !", "!"},   {" ,", ","},     {" ' ", "'"},
      {" n't", "n't"}, {" 'm", "'m"}, {" 's", "'s"}, {" 've", "'ve"}, {" 're", "'re"}};
  std::string out = text;
  for (const auto& [from, to] : kReplacements) out = platform::replaceAll(out, from, to);
  return out;
}

// Keeps the first token of each run of unknown ones. With unknown id 0, tokens whose ids are 5, 0,
// 0, 7 come back without the third.
std::vector<std::string> PreTrainedTokenizer::fuseUnknown(const std::vector<std::string>& tokens) const {
  if (!model_->fuseUnknownTokens()) return tokens;
  const auto unknownId = model_->unknownTokenId();
  std::vector<std::string> out;
  bool previousUnknown = false;
  for (const auto& token : tokens) {
    // Compares ids rather than text, so two different strings that both map to the unknown id
    // belong to the same run.
    const bool unknown = model_->convertTokenToId(token) == unknownId;
    if (!(unknown && previousUnknown)) out.push_back(token);
    previousUnknown = unknown;
  }
  return out;
}

// Works section by section and appends the results in text order.
std::vector<std::string> PreTrainedTokenizer::tokenize(const std::string& text) const {
  const auto sections =
      addedTokensRegex_ ? text_splitting::split(text, *addedTokensRegex_) : std::vector<std::string>{text};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& section = sections[i];
    // An added token bypasses normalizer, pre-tokenizer and model, which could otherwise change it
    // or break it up.
    if (addedTokens_.contains(section)) {
      out.push_back(section);
      continue;
    }
    // Only the section at index 0 is marked as first. Text that follows an added token at index 0
    // is therefore not marked, which matters to a metaspace pre-tokenizer with the scheme "first".
    const PreTokenizerOptions options =
        i == 0 ? PreTokenizerOptions{PreTokenizerOption::firstSection} : PreTokenizerOptions{};
    std::vector<std::string> tokens;
    const auto pieces =
        normalizer_ ? preTokenize(normalizer_->normalize(section), options) : preTokenize(section, options);
    for (const auto& piece : pieces)
      for (auto& token : model_->tokenize(piece)) tokens.push_back(std::move(token));
    // Fusing covers all pieces of one section, so runs that cross a piece boundary collapse too.
    // Unknown tokens on either side of an added token stay separate.
    if (model_->fuseUnknownTokens()) tokens = fuseUnknown(tokens);
    if (out.empty()) {
      out = std::move(tokens);
    } else {
      out.insert(out.end(), std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
    }
  }
  return out;
}

// Post-processing works on token strings and so comes before the id lookup; inserted special
// tokens get their ids from the model like the rest. The result can be shorter than the token
// list.
std::vector<int> PreTrainedTokenizer::encode(const std::string& text, bool addSpecialTokens) const {
  auto tokens = tokenize(text);
  if (postProcessor_) tokens = postProcessor_->postProcess(tokens, std::nullopt, addSpecialTokens);
  std::vector<int> ids;
  ids.reserve(tokens.size());
  // A token without an id, not even the unknown one, is skipped.
  for (const auto& token : tokens)
    if (const auto id = model_->convertTokenToId(token)) ids.push_back(*id);
  return ids;
}

// Ids the model does not know are dropped without an error. The decoder gets the whole list at
// once, and clean-up runs on the joined string because its patterns can span two fragments.
std::string PreTrainedTokenizer::decode(const std::vector<int>& tokens, bool skipSpecialTokens) const {
  std::vector<std::string> texts;
  for (const int id : tokens) {
    // Only tokens flagged "special" are skipped; other added tokens remain in the text.
    if (skipSpecialTokens && specialTokenIds_.contains(id)) continue;
    if (auto text = model_->convertIdToToken(id)) texts.push_back(std::move(*text));
  }
  std::string joined;
  for (const auto& fragment : decodeTokens(texts)) joined += fragment;
  return cleanUp(joined);
}

std::optional<int> PreTrainedTokenizer::convertTokenToId(const std::string& token) const {
  return model_->convertTokenToId(token);
}

std::optional<std::string> PreTrainedTokenizer::convertIdToToken(int id) const {
  return model_->convertIdToToken(id);
}

}  // namespace tallow
