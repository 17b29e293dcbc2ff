// Clean-up of a merged token list and the vocabulary tables the merging relies on: where a
// list may be cut, which pieces are case variants of each other, and the capitalised
// repeat a chunk produces when it restarts in mid-sentence.
#include <algorithm>
#include <cmath>
#include <map>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/detail/PieceText.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// A run of tokens from one word start up to the next. The tokens stay whole and in order, so a
// word is kept or dropped as a unit, and startTimestamp is that of its first token.
struct Word {
  std::vector<FrameToken> tokens;
  std::string core;  // text without word marks, trimmed of punctuation and spaces
  std::int64_t startTimestamp = 0;
  bool endsSentence = false;
};

// An id that the vocabulary lacks gives an empty view. Otherwise the view points into the
// vocabulary's own string and is valid only as long as that entry.
std::string_view pieceOf(const Vocabulary& vocabulary, std::int64_t id) {
  const auto found = vocabulary.find(id);
  return found == vocabulary.end() ? std::string_view() : std::string_view(found->second);
}

// Canonically equivalent texts compare equal.
std::string canonical(std::string_view text) { return platform::unicode::normalizeNfc(text); }
// Normalised after lower-casing, so the result can be compared directly with what canonical()
// returns.
std::string lowered(std::string_view text) { return canonical(platform::unicode::toLower(text)); }

std::string trimPunctuationAndSpaces(std::string_view text) {
  const std::u32string characters = platform::unicode::decodeUtf8(text);
  const auto trimmed = [](char32_t c) {
    return detail::isPunctuation(c) || platform::unicode::isSpaceOrTab(c);
  };
  const auto first = std::find_if_not(characters.begin(), characters.end(), trimmed);
  // The backward search stops at `first`, so a text of nothing but punctuation yields an empty
  // string.
  const auto last = std::find_if_not(characters.rbegin(), std::make_reverse_iterator(first), trimmed).base();
  return platform::unicode::encodeUtf8(std::u32string(first, last));
}

std::vector<Word> groupIntoWords(const std::vector<FrameToken>& tokens, const Vocabulary& vocabulary) {
  std::vector<Word> words;
  std::vector<std::string> texts;
  for (const FrameToken& token : tokens) {
    const std::string_view piece = pieceOf(vocabulary, token.token);
    // The first token opens a word even if its piece has no word mark, so words.back() below is
    // valid.
    if (words.empty() || detail::startsWord(piece)) {
      words.push_back({{}, {}, token.timestamp, false});
      texts.emplace_back();
    }
    words.back().tokens.push_back(token);
    texts.back() += detail::withoutWordMark(piece);
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& text = texts[i];
    words[i].core = trimPunctuationAndSpaces(text);
    // Looks at the untrimmed text, since the core has already lost its final mark. Only the last
    // byte counts: "end." ends a sentence, "end.)" does not.
    words[i].endsSentence =
        !text.empty() && std::string_view(".?!:").find(text.back()) != std::string_view::npos;
  }
  return words;
}

bool firstIsLetter(const std::string& text) {
  const std::u32string characters = platform::unicode::decodeUtf8(text);
  return !characters.empty() && detail::isLetter(characters.front());
}

}  // namespace

std::vector<FrameToken> ChunkProcessor::collapseSeamWordDuplicates(const std::vector<FrameToken>& tokens,
                                                                   const Vocabulary& vocabulary) const {
  // Without a vocabulary no token has a text to compare, and a single token has no neighbour.
  if (vocabulary.empty() || tokens.size() < 2) return tokens;
  // The overlap in encoder frames: two words whose starts lie further apart than this are not
  // treated as one word heard by two chunks.
  const auto maxGap =
      static_cast<std::int64_t>(std::round(overlapSeconds_ / ASRConstants::secondsPerEncoderFrame));
  std::vector<Word> words = groupIntoWords(tokens, vocabulary);
  std::vector<bool> kept(words.size(), true);
  // Index of the last kept word. Comparing with it rather than with i - 1 lets a run of several
  // variants shrink to one.
  std::optional<std::size_t> base;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& current = words[i];
    if (base) {
      const Word& previous = words[*base];
      // The spelling must differ in case alone: "the The" qualifies, while "the the" is left as
      // spoken. A sentence end before the capital, as in "end. End", also keeps both.
      const bool caseVariants = !previous.core.empty() && !current.core.empty() &&
                                canonical(previous.core) != canonical(current.core) &&
                                lowered(previous.core) == lowered(current.core) &&
                                firstIsLetter(current.core) && !previous.endsSentence &&
                                current.startTimestamp - previous.startTimestamp <= maxGap;
      if (caseVariants) {
        // The lower-case form survives: it is the mid-sentence reading of the word.
        const bool currentLower = canonical(current.core) == lowered(current.core);
        const bool previousLower = canonical(previous.core) == lowered(previous.core);
        // "the The" drops the second word and "The the" the first. When neither is lower case, as
        // in "THE The", the earlier one stays.
        if (!currentLower || previousLower) {
          kept[i] = false;
        } else {
          kept[*base] = false;
          base = i;
        }
        // Skips the assignment below, so a dropped word never becomes the base.
        continue;
      }
    }
    base = i;
  }
  std::vector<FrameToken> cleaned;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (kept[i]) cleaned.insert(cleaned.end(), words[i].tokens.begin(), words[i].tokens.end());
  }
  return cleaned;
}

std::vector<FrameToken> ChunkProcessor::enforceMonotonicTimestamps(std::vector<FrameToken> tokens) {
  // Each token is compared with its already raised predecessor, which makes this a running
  // maximum: 5, 9, 7, 12 becomes 5, 9, 9, 12. Order and count do not change.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    tokens[i].timestamp = std::max(tokens[i].timestamp, tokens[i - 1].timestamp);
  }
  return tokens;
}

void ChunkProcessor::sortByTimestamp(std::vector<FrameToken>& tokens) {
  // Must be stable: tokens on the same frame keep their order, or the pieces of a word could
  // change places.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const FrameToken& a, const FrameToken& b) { return a.timestamp < b.timestamp; });
}

bool ChunkProcessor::isSpliceSafePiece(std::string_view piece) {
  // A piece that continues a word is refused, because a cut in front of it would split the word.
  return !piece.empty() && (detail::startsWord(piece) || detail::isPunctuationOrSymbolPiece(piece));
}

std::optional<ChunkProcessor::SpliceSafeIds> ChunkProcessor::spliceSafeTokenIds(
    const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  SpliceSafeIds ids;
  for (const auto& [id, piece] : vocabulary) {
    if (isSpliceSafePiece(piece)) ids.insert(id);
  }
  return ids;
}

std::optional<ChunkProcessor::CaseVariantIds> ChunkProcessor::caseVariantCanonicalIds(
    const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  // Visited in ascending id order, so the canonical id does not depend on hashing.
  const std::map<std::int64_t, std::string> ordered(vocabulary.begin(), vocabulary.end());
  std::map<std::string, std::vector<std::int64_t>> groups;
  // The piece keeps its word mark in the key, so a word start and a continuation with the same
  // letters fall into different groups.
  for (const auto& [id, piece] : ordered) groups[lowered(piece)].push_back(id);
  CaseVariantIds canonicalIds;
  for (const auto& [key, ids] : groups) {
    if (ids.size() < 2) continue;
    // With 40 for "The" and 95 for "the", both ids map to 95. The ids are ascending, so the lowest
    // lower-case one is found first.
    const auto lowerCase = std::find_if(ids.begin(), ids.end(), [&, &key = key](std::int64_t id) {
      return canonical(ordered.at(id)) == key;
    });
    // A group without a lower-case form falls back to its smallest id: "US" as 7 and "Us" as 12
    // both map to 7.
    const std::int64_t target =
        lowerCase != ids.end() ? *lowerCase : *std::min_element(ids.begin(), ids.end());
    for (const std::int64_t id : ids) canonicalIds[id] = target;
  }
  // A vocabulary without case variants gives the same answer as an empty one, so a returned map
  // has at least one group.
  if (canonicalIds.empty()) return std::nullopt;
  return canonicalIds;
}

}  // namespace rivulet
