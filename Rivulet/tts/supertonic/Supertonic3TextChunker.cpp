/*
 * Cuts text by falling through ever finer boundaries. A paragraph that fits is a chunk by itself;
 * a longer one is packed by sentences, an overlong sentence by comma pieces, an overlong comma
 * piece by words. These levels share one packing routine and differ in their splitter, their
 * separator and where they send long pieces. They append to the same output vector, so text order
 * depends on a level flushing its open chunk before it descends.
 */
#include "Rivulet/tts/supertonic/Supertonic3TextChunker.hpp"

#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::Supertonic3TextChunker {
namespace {

using platform::unicode::isWhitespace;

// Counts grapheme clusters, so a letter with a combining accent is one. The text encoder's limit
// is in scalars, which can be more for the same text.
std::size_t characterCount(std::string_view text) { return platform::unicode::graphemeClusters(text).size(); }

std::string trimmed(std::string_view text) { return std::string(platform::unicode::trimWhitespace(text)); }

std::string encode(std::u32string_view text) { return platform::unicode::encodeUtf8(text); }

// Pieces between matches of a line break, any white space, and a line break.
std::vector<std::string> splitParagraphs(std::string_view text) {
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  std::vector<std::string> pieces;
  std::size_t pieceStart = 0;
  std::size_t i = 0;
  while (i < scalars.size()) {
    if (scalars[i] != U'\n') {
      ++i;
      continue;
    }
    // A paragraph break needs a second line feed within the same white-space run, and the last one
    // found ends it. In "a\n \nb", i is 1 and lastBreak 3: the piece is "a" and the next starts at
    // 4. A lone line feed stays inside its paragraph.
    std::size_t lastBreak = std::u32string::npos;
    for (std::size_t j = i + 1; j < scalars.size() && isWhitespace(scalars[j]); ++j)
      if (scalars[j] == U'\n') lastBreak = j;
    if (lastBreak == std::u32string::npos) {
      ++i;
      continue;
    }
    pieces.push_back(encode(std::u32string_view(scalars).substr(pieceStart, i - pieceStart)));
    pieceStart = i = lastBreak + 1;
  }
  if (pieceStart < scalars.size()) pieces.push_back(encode(std::u32string_view(scalars).substr(pieceStart)));
  // Only an empty text gets here without pieces; it yields one empty piece.
  if (pieces.empty()) pieces.emplace_back(text);
  return pieces;
}

bool endsWithAbbreviation(std::string_view text) {
  for (std::string_view abbreviation : abbreviations)
    if (text.size() >= abbreviation.size() && text.substr(text.size() - abbreviation.size()) == abbreviation)
      return true;
  return false;
}

// Packs `pieces` greedily: a piece is joined to the current chunk with `separator` while the
// chunk stays within maxLen; a piece longer than maxLen goes to `packLonger`.
template <class PackLonger>
void pack(const std::vector<std::string>& pieces, std::string_view separator, int maxLen,
          std::vector<std::string>& chunks, PackLonger packLonger) {
  // With maxLen 10 and separator " ", "abcd" and "efgh" join at 4 + 4 + 1 = 9; "ij" would make 12,
  // so "abcd efgh" is pushed and "ij" opens the next chunk. The limit is inclusive, and the
  // separator is counted before joining.
  std::string current;
  std::size_t currentCount = 0;
  const auto limit = static_cast<std::size_t>(maxLen);
  for (const std::string& raw : pieces) {
    const std::string piece = trimmed(raw);
    if (piece.empty()) continue;
    const std::size_t count = characterCount(piece);
    if (count > limit) {
      // The open chunk must go out before packLonger appends its own, or later text would precede
      // earlier text. The next piece then starts a fresh chunk instead of joining the tail of the
      // long one.
      const std::string done = trimmed(current);
      if (!done.empty()) chunks.push_back(done);
      current.clear();
      currentCount = 0;
      packLonger(piece);
    } else if (!current.empty() && currentCount + count + characterCount(separator) > limit) {
      chunks.push_back(current);
      current = piece;
      currentCount = count;
    } else {
      // A separator is written only between two pieces of one chunk, so no chunk starts or ends
      // with one added here.
      if (!current.empty()) {
        current += separator;
        currentCount += characterCount(separator);
      }
      current += piece;
      currentCount += count;
    }
  }
  const std::string done = trimmed(current);
  if (!done.empty()) chunks.push_back(done);
}

// Works on scalars so that Unicode white space separates too; a run of it gives no empty words.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::u32string word;
  for (char32_t c : platform::unicode::decodeUtf8(text)) {
    if (isWhitespace(c)) {
      if (!word.empty()) words.push_back(encode(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(encode(word));
  return words;
}

void packWords(std::string_view text, int maxLen, std::vector<std::string>& chunks) {
  // A word longer than the limit becomes a chunk of its own.
  pack(splitWords(text), " ", maxLen, chunks, [&](const std::string& word) { chunks.push_back(word); });
}

void packCommas(std::string_view text, int maxLen, std::vector<std::string>& chunks) {
  pack(platform::piecesBetween(text, ','), ", ", maxLen, chunks,
       [&](const std::string& piece) { packWords(piece, maxLen, chunks); });
}

void packSentences(std::string_view paragraph, int maxLen, std::vector<std::string>& chunks) {
  pack(splitSentences(paragraph), " ", maxLen, chunks,
       [&](const std::string& sentence) { packCommas(sentence, maxLen, chunks); });
}

}  // namespace

std::vector<std::string> splitSentences(std::string_view paragraph) {
  const std::u32string scalars = platform::unicode::decodeUtf8(paragraph);
  const std::u32string_view view(scalars);
  std::vector<std::string> sentences;
  std::size_t splitPoint = 0;
  std::size_t i = 0;
  while (i < scalars.size()) {
    const char32_t c = scalars[i];
    // A mark counts only with white space after it: "3.14" is not cut, "?!" is cut after the "!",
    // and a mark at the very end is left to the tail below.
    if ((c != U'.' && c != U'!' && c != U'?') || i + 1 >= scalars.size() || !isWhitespace(scalars[i + 1])) {
      ++i;
      continue;
    }
    std::size_t matchEnd = i + 1;
    while (matchEnd < scalars.size() && isWhitespace(scalars[matchEnd])) ++matchEnd;
    // The abbreviation test sees everything since the last cut, with spaces and tabs trimmed at
    // both ends, so "Dr ." is tested as "Dr.". The cast is lossless because c is one of three
    // ASCII marks.
    std::u32string_view before = view.substr(splitPoint, i - splitPoint);
    while (!before.empty() && platform::unicode::isSpaceOrTab(before.front())) before.remove_prefix(1);
    while (!before.empty() && platform::unicode::isSpaceOrTab(before.back())) before.remove_suffix(1);
    const std::string candidate = encode(before) + static_cast<char>(c);
    if (!endsWithAbbreviation(candidate)) {
      // The sentence keeps its trailing white space, so joining the results gives the paragraph
      // back; pack trims it later.
      sentences.push_back(encode(view.substr(splitPoint, matchEnd - splitPoint)));
      splitPoint = matchEnd;
    }
    // After an abbreviation only i advances, not splitPoint. In "Dr. Lee left. Bye." the first
    // mark moves i to 4, the second cuts "Dr. Lee left. " from 0 to 14, and "Bye." is the tail.
    i = matchEnd;
  }
  if (splitPoint < scalars.size()) sentences.push_back(encode(view.substr(splitPoint)));
  if (sentences.empty()) sentences.emplace_back(paragraph);
  return sentences;
}

std::vector<std::string> chunk(std::string_view text, int maxLen) {
  std::vector<std::string> chunks;
  const std::string whole = trimmed(text);
  if (whole.empty()) return chunks;
  for (const std::string& raw : splitParagraphs(whole)) {
    const std::string paragraph = trimmed(raw);
    if (paragraph.empty()) continue;
    // Paragraphs are never merged, however short. One that fits keeps its inner line feeds and
    // spacing, while one that is packed has its pieces trimmed and rejoined.
    if (characterCount(paragraph) <= static_cast<std::size_t>(maxLen)) {
      chunks.push_back(paragraph);
    } else {
      packSentences(paragraph, maxLen, chunks);
    }
  }
  return chunks;
}

}  // namespace rivulet::Supertonic3TextChunker
