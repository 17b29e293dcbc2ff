/*
 * Splits phoneme text into trimmed pieces of at most maxLength grapheme clusters, preferring to
 * cut after white space or punctuation. The loop takes the latest boundary within each window and
 * resumes at the next character that is not white space. Text that already fits skips the search
 * and is just trimmed.
 */
#include "Rivulet/tts/common/PhonemeChunker.hpp"

#include <algorithm>

#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::PhonemeChunker {
namespace {

using tts_detail::isWhitespaceCharacter;

// Trims the half-open range [from, to) and appends it; a range of pure white space adds no chunk.
void emit(const std::vector<std::string>& characters, std::size_t from, std::size_t to,
          std::vector<std::string>& chunks) {
  while (from < to && isWhitespaceCharacter(characters[from])) ++from;
  while (to > from && isWhitespaceCharacter(characters[to - 1])) --to;
  if (from == to) return;
  std::string piece;
  for (std::size_t i = from; i < to; ++i) piece += characters[i];
  chunks.push_back(std::move(piece));
}

}  // namespace

const std::set<std::string, std::less<>>& defaultBoundaryPunctuation() {
  static const std::set<std::string, std::less<>> marks = {",", ".", ";", ":", "!", "?", "\u2026", "\u2014"};
  return marks;
}

std::vector<std::string> chunk(std::string_view text, std::size_t maxLength,
                               const std::set<std::string, std::less<>>& boundaryPunctuation) {
  // With a length of zero the window would be empty and start could not advance.
  maxLength = std::max<std::size_t>(maxLength, 1);
  const auto characters = platform::unicode::graphemeClusters(text);
  const auto count = characters.size();
  std::vector<std::string> chunks;
  if (count == 0) return chunks;
  if (count <= maxLength) {
    emit(characters, 0, count, chunks);
    return chunks;
  }
  std::size_t start = 0;
  while (start < count && isWhitespaceCharacter(characters[start])) ++start;
  while (count - start > maxLength) {
    const auto end = start + maxLength;
    // Without a boundary in the window the cut stays at its end, splitting a word if need be.
    auto cut = end;
    // With length 5, "ab cd, ef" is cut after the first space, then after the second, giving "ab",
    // "cd," and "ef". The mark stays with the piece it closes.
    for (auto j = end - 1; j > start; --j) {
      if (isWhitespaceCharacter(characters[j]) || boundaryPunctuation.contains(characters[j])) {
        cut = j + 1;
        break;
      }
    }
    emit(characters, start, cut, chunks);
    start = cut;
    while (start < count && isWhitespaceCharacter(characters[start])) ++start;
  }
  if (start < count) emit(characters, start, count, chunks);
  return chunks;
}

}  // namespace rivulet::PhonemeChunker
