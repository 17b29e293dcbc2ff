/*
 * Groups tokens into words and drops one of two neighbouring words that differ only in letter case
 * and start close together. Words are compared by a core text without word marks and outer
 * punctuation, but are kept or dropped with all their tokens, so the output is the input list
 * minus whole words, in the same order.
 */
#include "Rivulet/asr/longaudio/SeamWords.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/detail/PieceText.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

struct Word {
  std::vector<FrameToken> tokens;
  std::string core;  // text without word marks, trimmed of punctuation and spaces
  std::int64_t startTimestamp = 0;
  bool endsSentence = false;
};

// An unknown id gives an empty view. The view points into the vocabulary, which must outlive it.
std::string_view pieceOf(const Vocabulary& vocabulary, std::int64_t id) {
  const auto found = vocabulary.find(id);
  return found == vocabulary.end() ? std::string_view() : std::string_view(found->second);
}

std::string canonical(std::string_view text) { return detail::canonicalText(text); }
std::string lowered(std::string_view text) { return detail::lowerCanonical(text); }

// The backward search stops at the first kept character, so text made only of punctuation gives an
// empty string instead of a crossed range.
std::string trimPunctuationAndSpaces(std::string_view text) {
  const std::u32string characters = platform::unicode::decodeUtf8(text);
  const auto trimmed = [](char32_t c) {
    return detail::isPunctuation(c) || platform::unicode::isSpaceOrTab(c);
  };
  const auto first = std::find_if_not(characters.begin(), characters.end(), trimmed);
  const auto last = std::find_if_not(characters.rbegin(), std::make_reverse_iterator(first), trimmed).base();
  return platform::unicode::encodeUtf8(std::u32string(first, last));
}

std::vector<Word> groupIntoWords(const std::vector<FrameToken>& tokens, const Vocabulary& vocabulary) {
  std::vector<Word> words;
  std::vector<std::string> texts;
  for (const FrameToken& token : tokens) {
    const std::string_view piece = pieceOf(vocabulary, token.token);
    // The first token opens a word even if its piece continues one, so there is always a last word
    // to append to.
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
    // Looks at the untrimmed text, since the core has lost its marks. Comparing one byte is enough
    // because these marks are ASCII and never occur inside a multi-byte UTF-8 character.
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

std::vector<FrameToken> collapseSeamWordDuplicates(const std::vector<FrameToken>& tokens,
                                                   const Vocabulary& vocabulary, double overlapSeconds) {
  if (vocabulary.empty() || tokens.size() < 2) return tokens;
  // An overlap of 2 s gives 25 frames, measured between word starts and inclusive.
  const auto maxGap =
      static_cast<std::int64_t>(std::round(overlapSeconds / ASRConstants::secondsPerEncoderFrame));
  std::vector<Word> words = groupIntoWords(tokens, vocabulary);
  std::vector<bool> kept(words.size(), true);
  // The last word still kept, not simply the previous one: in "THE The the", "The" is dropped and
  // "the" is then compared with "THE", which it replaces.
  std::optional<std::size_t> base;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& current = words[i];
    if (base) {
      const Word& previous = words[*base];
      // Exact repeats are not case variants and both stay, as they may be spoken twice. A core
      // starting with a digit, such as "3d" after "3D", is left alone as well.
      const bool caseVariants = !previous.core.empty() && !current.core.empty() &&
                                canonical(previous.core) != canonical(current.core) &&
                                lowered(previous.core) == lowered(current.core) &&
                                firstIsLetter(current.core) && !previous.endsSentence &&
                                current.startTimestamp - previous.startTimestamp <= maxGap;
      if (caseVariants) {
        // The lower-case form survives: it is the mid-sentence reading of the word.
        const bool currentLower = canonical(current.core) == lowered(current.core);
        const bool previousLower = canonical(previous.core) == lowered(previous.core);
        // If neither form is lower case, as with "THE" and "The", the earlier one stays.
        if (!currentLower || previousLower) {
          kept[i] = false;
        } else {
          kept[*base] = false;
          base = i;
        }
        continue;
      }
    }
    // A word with an empty core becomes the base too, so the words on either side of it are not
    // compared.
    base = i;
  }
  std::vector<FrameToken> cleaned;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (kept[i]) cleaned.insert(cleaned.end(), words[i].tokens.begin(), words[i].tokens.end());
  }
  return cleaned;
}

}  // namespace rivulet
