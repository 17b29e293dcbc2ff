/*
 * Adapts the wrapped tokenizer's int ids to the 64-bit ids of the interface and groups token
 * sequences into words. The constructor resolves the special ids first, because the language
 * tokens and both splitters use specialTokenBegin as the border between text and special tokens.
 * splitToWordTokens picks a splitter by the dominant language of the text. Splitting on spaces
 * builds on splitting on unicode boundaries: the latter yields pieces of whole characters, which
 * the former joins into words.
 */
#include "Susurra/tokenizer/WhisperTokenizerWrapper.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "Susurra/models/Constants.hpp"
#include "Susurra/tokenizer/DominantLanguage.hpp"
#include "platform/core/Unicode.hpp"

namespace susurra {

namespace {

constexpr std::array<std::string_view, 6> kLanguagesWithoutSpaces = {"zh", "ja", "th", "lo", "my", "yue"};
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Ids that do not fit an int are dropped, as a plain cast could turn them into another valid id:
// 4294967301 would become 5. The result can therefore be shorter than the input.
std::vector<int> toTokenizerIds(const std::vector<std::int64_t>& tokens) {
  std::vector<int> ids;
  ids.reserve(tokens.size());
  for (std::int64_t token : tokens) {
    if (token >= std::numeric_limits<int>::min() && token <= std::numeric_limits<int>::max())
      ids.push_back(static_cast<int>(token));
  }
  return ids;
}

// True when the text, without surrounding spaces and tabs, is one punctuation scalar.
bool isLonePunctuation(std::string_view text) {
  std::u32string scalars = platform::unicode::decodeUtf8(text);
  auto isSpace = [](char32_t c) { return platform::unicode::isSpaceOrTab(c); };
  auto first = std::find_if_not(scalars.begin(), scalars.end(), isSpace);
  // The base() of the reverse search is one past the last character that is not blank. For blank
  // text `first` is the end and `last` the beginning, so the `first < last` test below must come
  // before `*first` is read.
  auto last = std::find_if_not(scalars.rbegin(), scalars.rend(), isSpace).base();
  return first < last && last - first == 1 && u_ispunct(static_cast<UChar32>(*first));
}

}  // namespace

WhisperTokenizerWrapper::WhisperTokenizerWrapper(tallow::TokenizerWrapper tokenizer,
                                                 std::optional<std::filesystem::path> at)
    : tokenizer_(std::move(tokenizer)), tokenizerFolder_(std::move(at)) {
  // Usable before specialTokens_ is filled, because the lookup needs just tokenizer_, which the
  // initializer list has already set.
  auto idOf = [this](const std::string& text, std::int64_t fallback) {
    return convertTokenToId(text).value_or(fallback);
  };
  specialTokens_ = SpecialTokens{
      .endToken = idOf("<|endoftext|>", 50257),
      .englishToken = idOf("<|en|>", 50259),
      .noSpeechToken = idOf("<|nospeech|>", 50362),
      .noTimestampsToken = idOf("<|notimestamps|>", 50363),
      .specialTokenBegin = idOf("<|endoftext|>", 50257),
      .startOfPreviousToken = idOf("<|startofprev|>", 50361),
      .startOfTranscriptToken = idOf("<|startoftranscript|>", 50258),
      .timeTokenBegin = idOf("<|0.00|>", 50364),
      .transcribeToken = idOf("<|transcribe|>", 50359),
      .translateToken = idOf("<|translate|>", 50358),
      .whitespaceToken = idOf(" ", 220),
  };
  for (const auto& [name, code] : Constants::languages()) {
    auto id = convertTokenToId("<|" + code + "|>");
    // The check drops a language name that the vocabulary resolves to an ordinary text id or to
    // the end-of-text id itself.
    if (id && *id > specialTokens_.specialTokenBegin) allLanguageTokens_.insert(*id);
  }
}

std::vector<std::int64_t> WhisperTokenizerWrapper::encode(const std::string& text) const {
  auto ids = tokenizer_.encode(text);
  return {ids.begin(), ids.end()};
}

std::string WhisperTokenizerWrapper::decode(const std::vector<std::int64_t>& tokens) const {
  return tokenizer_.decode(toTokenizerIds(tokens));
}

std::optional<std::int64_t> WhisperTokenizerWrapper::convertTokenToId(const std::string& token) const {
  auto id = tokenizer_.convertTokenToId(token);
  if (!id) return std::nullopt;
  return *id;
}

std::optional<std::string> WhisperTokenizerWrapper::convertIdToToken(std::int64_t id) const {
  if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return std::nullopt;
  return tokenizer_.convertIdToToken(static_cast<int>(id));
}

WordTokens WhisperTokenizerWrapper::splitToWordTokens(const std::vector<std::int64_t>& tokenIds) const {
  if (tokenIds.empty()) return {};
  std::vector<std::int64_t> textTokens;
  // Special tokens are left out of the language vote because they are spelled in Latin letters:
  // the 17 letters of "<|startoftranscript|>" would outvote a short Thai sentence. The split
  // itself still gets all the ids.
  std::copy_if(tokenIds.begin(), tokenIds.end(), std::back_inserter(textTokens),
               [this](std::int64_t id) { return id < specialTokens_.specialTokenBegin; });
  auto language = dominantLanguageCode(decode(textTokens));
  if (language && std::find(kLanguagesWithoutSpaces.begin(), kLanguagesWithoutSpaces.end(), *language) !=
                      kLanguagesWithoutSpaces.end())
    return splitTokensOnUnicode(tokenIds);
  return splitTokensOnSpaces(tokenIds);
}

// Collects tokens until their joint decoding holds whole characters, then emits them as one piece.
// If a character's three bytes are spread over two tokens, the first decodes to a replacement
// character and waits for the second. Tokens still incomplete at the end of the sequence appear in
// no word.
WordTokens WhisperTokenizerWrapper::splitTokensOnUnicode(const std::vector<std::int64_t>& tokens) const {
  const auto fullText = platform::unicode::graphemeClusters(decode(tokens));
  WordTokens result;
  std::vector<std::int64_t> current;
  std::size_t emittedCharacters = 0;
  for (std::int64_t token : tokens) {
    current.push_back(token);
    const std::string piece = decode(current);
    const auto characters = platform::unicode::graphemeClusters(piece);
    auto replacement = std::find_if(characters.begin(), characters.end(), [](const std::string& c) {
      return c.find(kReplacementCharacter) != std::string::npos;
    });
    bool complete = replacement == characters.end();
    if (!complete) {
      // A replacement character the full text has too is part of the text, not a cut byte
      // sequence; a position past the full text's end never is.
      const std::size_t position = emittedCharacters + (replacement - characters.begin());
      // With 4 characters emitted and the replacement at index 1 of this piece, index 5 of the
      // full text decides.
      complete =
          position < fullText.size() && fullText[position].find(kReplacementCharacter) != std::string::npos;
    }
    if (!complete) continue;
    result.words.push_back(piece);
    result.wordTokens.push_back(std::move(current));
    emittedCharacters += characters.size();
    // A moved-from vector has unspecified contents, so it must be cleared before the next group is
    // collected.
    current.clear();
  }
  return result;
}

// Joins pieces until one opens a new word. The pieces " don", "'", "t", " go" give " don", "'t", "
// go": the apostrophe is lone punctuation and starts a word, "t" is appended to it, and the space
// opens the last one. Ids move along with their text, so words and wordTokens keep the same
// length.
WordTokens WhisperTokenizerWrapper::splitTokensOnSpaces(const std::vector<std::int64_t>& tokens) const {
  const WordTokens subwords = splitTokensOnUnicode(tokens);
  WordTokens result;
  for (std::size_t i = 0; i < subwords.words.size(); ++i) {
    const std::string& subword = subwords.words[i];
    const auto& group = subwords.wordTokens[i];
    const bool special = !group.empty() && group.front() >= specialTokens_.specialTokenBegin;
    const bool startsWithSpace = !subword.empty() && subword.front() == ' ';
    // The last condition makes the first piece open a word whatever it is, which keeps back()
    // below valid.
    if (special || startsWithSpace || isLonePunctuation(subword) || result.words.empty()) {
      result.words.push_back(subword);
      result.wordTokens.push_back(group);
    } else {
      result.words.back() += subword;
      auto& last = result.wordTokens.back();
      last.insert(last.end(), group.begin(), group.end());
    }
  }
  return result;
}

}  // namespace susurra
