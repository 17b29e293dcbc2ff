/*
 * Turns text into fixed-width rows of token ids with matching masks. Normalization runs first as a
 * fixed sequence of rewrites in which later steps rely on earlier ones; language tags are added
 * around its result, and each scalar of the whole is then looked up in the indexer. The length
 * query goes through the same preprocessing as encoding, so a caller can test a chunk against the
 * row width beforehand.
 */
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"

#include <algorithm>
#include <utility>

#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/detail/CompatibilityDecomposition.hpp"
#include "platform/core/TextReplace.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Emoji, pictographs, dingbats and flag letters.
constexpr std::pair<char32_t, char32_t> kRemovedRanges[] = {
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F700, 0x1F7FF}, {0x1F800, 0x1F9FF},
    {0x1FA00, 0x1FAFF}, {0x2600, 0x26FF},   {0x2700, 0x27BF},   {0x1F1E6, 0x1F1FF}};

// Applied in order, before the quote and spacing tables below, which therefore match the ASCII
// forms produced here.
constexpr std::pair<std::string_view, std::string_view> kSymbolReplacements[] = {
    {"\u2013", "-"}, {"\u2011", "-"}, {"\u2014", "-"}, {"_", " "},      {"\u201C", "\""}, {"\u201D", "\""},
    {"\u2018", "'"}, {"\u2019", "'"}, {"\u00B4", "'"}, {"`", "'"},      {"[", " "},       {"]", " "},
    {"|", " "},      {"/", " "},      {"#", " "},      {"\u2192", " "}, {"\u2190", " "}};

// Deleted without leaving a space, so the neighbouring characters close up.
constexpr std::string_view kDecorativeSymbols[] = {"\u2665", "\u2606", "\u2661", "\u00A9", "\\"};

// The added spaces may double existing ones; the later collapse reduces them. The abbreviations
// match only with their comma.
constexpr std::pair<std::string_view, std::string_view> kExpressionReplacements[] = {
    {"@", " at "}, {"e.g.,", "for example, "}, {"i.e.,", "that is, "}};

constexpr std::string_view kSpaceBeforePunctuation[] = {" ,", " .", " !", " ?", " ;", " :", " '"};

// Each pair shrinks to its first character's twin, so one quote remains.
constexpr std::string_view kDoubledQuotes[] = {"\"\"", "''", "``"};

// A text already ending with one of these gains no period.
constexpr std::u32string_view kClosingCharacters =
    U".!?;:,'\"\u201C\u201D\u2018\u2019)]}\u2026\u3002\u300D\u300F\u3011\u3009\u300B\u203A\u00BB";

bool isRemoved(char32_t c) {
  return std::any_of(std::begin(kRemovedRanges), std::end(kRemovedRanges),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace

// Decomposition comes first so that compatibility forms reach the tables as plain characters: a
// full-width "!" becomes the ASCII one. It also splits "é" into a letter and a combining accent,
// which adds a scalar to the length.
std::string Supertonic3UnicodeProcessor::normalize(std::string_view input) {
  std::u32string scalars = platform::unicode::decodeUtf8(supertonic_detail::decomposeCompatibility(input));
  std::erase_if(scalars, isRemoved);
  std::string text = platform::unicode::encodeUtf8(scalars);
  for (const auto& [from, to] : kSymbolReplacements) text = platform::replaceAll(text, from, to);
  for (std::string_view symbol : kDecorativeSymbols) text = platform::replaceAll(text, symbol, "");
  for (const auto& [from, to] : kExpressionReplacements) text = platform::replaceAll(text, from, to);
  // Before white space is collapsed, so a run of spaces before a comma keeps one.
  for (std::string_view pair : kSpaceBeforePunctuation)
    text = platform::replaceAll(text, pair, pair.substr(1));
  // One pass can leave a new pair: four quotes become two, then one. Each pass shortens the text,
  // so the loop ends.
  for (std::string_view pair : kDoubledQuotes)
    while (text.find(pair) != std::string::npos) text = platform::replaceAll(text, pair, pair.substr(1));

  std::u32string collapsed;
  bool inSpace = false;
  for (char32_t c : platform::unicode::decodeUtf8(text)) {
    if (platform::unicode::isWhitespace(c)) {
      // Any white-space run, line feeds included, becomes one ASCII space.
      if (!inSpace) collapsed += U' ';
      inSpace = true;
    } else {
      collapsed += c;
      inSpace = false;
    }
  }
  std::u32string_view view(collapsed);
  while (!view.empty() && platform::unicode::isWhitespace(view.front())) view.remove_prefix(1);
  while (!view.empty() && platform::unicode::isWhitespace(view.back())) view.remove_suffix(1);
  std::u32string result(view);
  // "Hello" becomes "Hello." while "Hello!" is unchanged. An empty result stays empty, since
  // encode relies on that to detect text with nothing left.
  if (!result.empty() && kClosingCharacters.find(result.back()) == std::u32string_view::npos) result += U'.';
  return platform::unicode::encodeUtf8(result);
}

// Tags go on after normalization, which would otherwise turn the "/" of the closing tag into a
// space and put a period after it. The plain form ignores lang.
std::string Supertonic3UnicodeProcessor::preprocess(std::string_view text, std::string_view lang,
                                                    Supertonic3TextForm form) {
  if (form == Supertonic3TextForm::plain) return normalize(text);
  const std::string tag(lang);
  return "<" + tag + ">" + normalize(text) + "</" + tag + ">";
}

// "Hi" in "en" becomes "<en>Hi.</en>": 4 + 3 + 5 = 12 scalars. The text is fully normalized on
// each call.
std::int64_t Supertonic3UnicodeProcessor::processedLength(std::string_view text, std::string_view lang,
                                                          Supertonic3TextForm form) {
  return static_cast<std::int64_t>(platform::unicode::decodeUtf8(preprocess(text, lang, form)).size());
}

Supertonic3UnicodeProcessor::Encoded Supertonic3UnicodeProcessor::encode(
    const std::vector<std::string>& texts, const std::vector<std::string>& languages) const {
  constexpr std::int64_t width = Supertonic3Constants::textTFixed;
  Encoded encoded;
  const std::size_t pairs = std::min(texts.size(), languages.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    if (!supertonic3Speaks(form_, languages[i])) throw Supertonic3Error::unsupportedLanguage(languages[i]);
    // Emptiness is tested on the untagged body, because with tags even an empty text would give
    // "<en></en>".
    const std::string body = normalize(texts[i]);
    if (body.empty()) throw Supertonic3Error::emptyText();
    const std::u32string scalars = platform::unicode::decodeUtf8(preprocess(texts[i], languages[i], form_));
    const auto length = static_cast<std::int64_t>(scalars.size());
    // Cutting would drop the end of the text and its closing tag: the caller re-chunks.
    if (length > width) throw Supertonic3Error::textTooLong(length, width);
    // Zero-filled to the full width, so positions past the text need no further writing.
    std::vector<std::int64_t> row(static_cast<std::size_t>(width), 0);
    for (std::size_t p = 0; p < scalars.size(); ++p) {
      const auto value = static_cast<std::size_t>(scalars[p]);
      row[p] = value < indexer_.size() ? indexer_[value] : -1;
    }
    encoded.ids.push_back(std::move(row));
    encoded.lengths.push_back(length);
  }
  // Built from the collected lengths, so ids, lengths and mask share the same text index.
  encoded.mask = mask(encoded.lengths, width);
  return encoded;
}

std::vector<std::vector<std::vector<float>>> Supertonic3UnicodeProcessor::mask(
    const std::vector<std::int64_t>& lengths, std::int64_t maxLen) {
  std::vector<std::vector<std::vector<float>>> masks;
  for (std::int64_t length : lengths) {
    std::vector<float> row(static_cast<std::size_t>(std::max<std::int64_t>(maxLen, 0)), 0.0F);
    // For maxLen 5, length 3 gives 1, 1, 1, 0, 0 and length 7 gives five ones; a negative length
    // gives none.
    const std::int64_t ones = std::clamp<std::int64_t>(length, 0, maxLen);
    std::fill(row.begin(), row.begin() + ones, 1.0F);
    // The extra braces wrap the row as a one-row matrix, the middle dimension of the result.
    masks.push_back({std::move(row)});
  }
  return masks;
}

}  // namespace rivulet
