/*
 * Cuts text into chunks that aim to stay within a token limit, and prepares a chunk for speaking.
 * chunkTextWithMetadata tries the whole text first, then sentences, and breaks a sentence that is
 * too long at clauses and finally between words; neighbouring pieces are then packed together
 * again while they fit. Pieces that continue a sentence carry a flag, and normalizeText takes such
 * a flag to decide on a capital, a full stop and padding. Sizes are measured with the caller's
 * tokenizer, and apart from the constant abbreviation sets nothing is kept between calls.
 */
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <set>

#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/TextReplace.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::ReridaVorTextChunker {
namespace {

using Characters = std::vector<std::string>;

// Entries are lower case and lack the final period, because isPeriodBoundary lower-cases the word
// and drops that period before the lookup. The period of a listed word never ends a sentence, so
// text after "etc." stays with it until the next boundary.
const std::set<std::string>& englishAbbreviations() {
  static const std::set<std::string> set{
      "dr",  "mr",   "mrs",  "ms",   "prof", "sr",     "jr",   "st",  "vs",  "etc", "inc", "ltd",
      "co",  "corp", "dept", "univ", "govt", "approx", "avg",  "est", "gen", "gov", "hon", "sgt",
      "cpl", "pvt",  "capt", "lt",   "col",  "maj",    "cmdr", "adm", "rev", "sen", "rep"};
  return set;
}

const std::set<std::string>& frenchAbbreviations() {
  static const std::set<std::string> set{
      "m",   "mm",  "mme",  "mmes", "mlle", "mlles", "mtre", "mtres", "dr",  "drs", "pr",   "prs", "me",
      "mes", "st",  "ste",  "sts",  "stes", "etc",   "cf",   "ibid",  "op",  "cit", "ndlr", "nb",  "p",
      "pp",  "vol", "chap", "tome", "fig",  "av",    "bd",   "bld",   "rte", "no",  "nos"};
  return set;
}

// Invalid UTF-8 yields no characters, so the splitters return nothing and their callers fall back
// to the unsplit text.
Characters charactersOf(std::string_view text) {
  return platform::unicode::isValidUtf8(text) ? platform::unicode::graphemeClusters(text) : Characters{};
}

// The tab is named separately because Unicode classes it as a control character, not a space
// separator. Line breaks are no space separators either and so are not blanks here, while a
// no-break space is.
bool isBlankScalar(char32_t scalar) {
  return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// Leading and trailing space separators and tabs removed (line breaks stay).
std::string trimBlanks(std::string_view text) {
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && isBlankScalar(scalars[begin])) ++begin;
  while (end > begin && isBlankScalar(scalars[end - 1])) --end;
  return platform::unicode::encodeUtf8(std::u32string_view(scalars).substr(begin, end - begin));
}

std::string cleanup(std::string_view text, ReridaVorLanguage language) {
  std::string cleaned = TtsTextCharacters::trimWhitespaceAndNewlines(text);
  for (const char* quote : {"\u2018", "\u2019"}) cleaned = platform::replaceAll(cleaned, quote, "'");
  for (const char* quote : {"\u201C", "\u201D"}) cleaned = platform::replaceAll(cleaned, quote, "\"");
  if (language == ReridaVorLanguage::french24L) {
    for (const char* quote : {"\u00AB", "\u00BB"}) cleaned = platform::replaceAll(cleaned, quote, "\"");
    // Word splitting in this code looks for the plain space only, so two words joined by a
    // no-break space would otherwise count as one.
    for (const char* space : {"\u00A0", "\u202F"}) cleaned = platform::replaceAll(cleaned, space, " ");
  }
  return cleaned;
}

std::string joinWithSpaces(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Callers build the joined candidate and count it afresh, since the token counts of two pieces
// need not add up to that of their concatenation.
std::int64_t tokenCount(const SentencePieceTokenizer& tokenizer, std::string_view text) {
  return static_cast<std::int64_t>(tokenizer.encode(text).size());
}

std::string lowerCased(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

bool isUpperCaseCharacter(const std::string& character) {
  return u_isUUppercase(static_cast<UChar32>(TtsTextCharacters::firstScalar(character)));
}

void appendTrimmed(std::vector<std::string>& out, std::string& buffer) {
  std::string trimmed = trimBlanks(buffer);
  if (!trimmed.empty()) out.push_back(std::move(trimmed));
  buffer.clear();
}

bool isPeriodBoundary(const std::string& buffer, const Characters& characters, std::size_t i,
                      const std::set<std::string>& abbreviations) {
  std::string w = trimBlanks(buffer);
  // The caller has just appended the period, so the trimmed buffer is not empty and ends in it.
  w.pop_back();  // the period
  const std::vector<std::string> pieces = platform::nonEmptyPiecesBetween(w, ' ');
  const std::string word = pieces.empty() ? w : pieces.back();
  // Three cases keep the sentence open: a listed abbreviation, a single capital taken as an
  // initial, and a number right after the period. In "Dr. J. Smith paid 3.50. He left." each
  // applies once, so the text splits only after "3.50." and "left."
  if (abbreviations.contains(lowerCased(word))) return false;
  const Characters wordCharacters = charactersOf(word);
  if (wordCharacters.size() == 1 && isUpperCaseCharacter(wordCharacters[0])) return false;
  if (i + 1 < characters.size() && TtsTextCharacters::isNumber(characters[i + 1])) return false;
  return true;
}

}  // namespace

std::vector<std::string> splitSentences(std::string_view text, ReridaVorLanguage language) {
  const auto& abbreviations =
      language == ReridaVorLanguage::french24L ? frenchAbbreviations() : englishAbbreviations();
  const Characters characters = charactersOf(text);
  std::vector<std::string> sentences;
  std::string buffer;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string& c = characters[i];
    buffer += c;
    const bool boundary =
        c == "!" || c == "?" || (c == "." && isPeriodBoundary(buffer, characters, i, abbreviations));
    if (boundary) appendTrimmed(sentences, buffer);
  }
  appendTrimmed(sentences, buffer);
  return sentences;
}

std::vector<std::string> splitAtClauseBoundaries(std::string_view text) {
  const Characters characters = charactersOf(text);
  std::vector<std::string> clauses;
  std::string buffer;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string& c = characters[i];
    buffer += c;
    bool boundary = c == ";" || c == ":";
    if (c == ",") {
      // A comma between two digits belongs to a number: "We sold 1,000 units, then left" gives "We
      // sold 1,000 units," and "then left". The index checks come first, so a comma at either end
      // of the text reads nothing out of range.
      const bool thousands = i > 0 && i + 1 < characters.size() &&
                             TtsTextCharacters::isNumber(characters[i - 1]) &&
                             TtsTextCharacters::isNumber(characters[i + 1]);
      boundary = !thousands;
    }
    if (boundary) appendTrimmed(clauses, buffer);
  }
  appendTrimmed(clauses, buffer);
  return clauses;
}

std::vector<std::string> splitAtWordBoundaries(const std::string& text,
                                               const SentencePieceTokenizer& tokenizer,
                                               std::int64_t maxTokens) {
  const std::vector<std::string> words = platform::nonEmptyPiecesBetween(text, ' ');
  if (words.size() < 2) return {text};
  std::vector<std::string> pieces;
  std::vector<std::string> current;
  for (const std::string& word : words) {
    std::vector<std::string> candidate = current;
    candidate.push_back(word);
    // The check on current lets a single word above the limit through as a piece of its own,
    // instead of pushing an empty piece before it.
    if (tokenCount(tokenizer, joinWithSpaces(candidate)) > maxTokens && !current.empty()) {
      pieces.push_back(joinWithSpaces(current));
      current = {word};
    } else {
      current.push_back(word);
    }
  }
  if (!current.empty()) pieces.push_back(joinWithSpaces(current));
  // A lone last word reads badly on its own: it takes the previous piece's last word along.
  if (pieces.size() >= 2 && platform::nonEmptyPiecesBetween(pieces.back(), ' ').size() == 1) {
    std::vector<std::string> previous = platform::nonEmptyPiecesBetween(pieces[pieces.size() - 2], ' ');
    // Pieces "a b c" and "d" become "a b" and "c d". A previous piece of one word is left alone,
    // since moving that word would leave an empty piece.
    if (previous.size() >= 2) {
      const std::string moved = previous.back();
      previous.pop_back();
      pieces[pieces.size() - 2] = joinWithSpaces(previous);
      pieces.back() = moved + " " + pieces.back();
    }
  }
  return pieces;
}

std::vector<std::string> splitOversizedSentence(const std::string& sentence,
                                                const SentencePieceTokenizer& tokenizer,
                                                std::int64_t maxTokens) {
  std::vector<std::string> result;
  std::string current;
  for (const std::string& clause : splitAtClauseBoundaries(sentence)) {
    const std::string candidate = current.empty() ? clause : current + " " + clause;
    if (tokenCount(tokenizer, candidate) <= maxTokens) {
      current = candidate;
      continue;
    }
    if (!current.empty()) result.push_back(current);
    // The clause did not fit beside current, which has just been flushed. It now starts the next
    // piece or, if too long even alone, is cut between words; current is then cleared so that the
    // flushed text is not added twice.
    if (tokenCount(tokenizer, clause) > maxTokens) {
      for (std::string& piece : splitAtWordBoundaries(clause, tokenizer, maxTokens))
        result.push_back(std::move(piece));
      current.clear();
    } else {
      current = clause;
    }
  }
  if (!current.empty()) result.push_back(current);
  if (result.empty()) return {sentence};
  return result;
}

std::vector<ReridaVorTextChunk> chunkTextWithMetadata(std::string_view text,
                                                      const SentencePieceTokenizer& tokenizer,
                                                      std::int64_t maxTokens, ReridaVorLanguage language) {
  const std::string cleaned = cleanup(text, language);
  if (tokenCount(tokenizer, cleaned) <= maxTokens) return {{cleaned, false}};
  std::vector<ReridaVorTextChunk> pieces;
  for (const std::string& sentence : splitSentences(cleaned, language)) {
    if (tokenCount(tokenizer, sentence) <= maxTokens) {
      pieces.push_back({sentence, false});
      continue;
    }
    const std::vector<std::string> parts = splitOversizedSentence(sentence, tokenizer, maxTokens);
    for (std::size_t i = 0; i < parts.size(); ++i) pieces.push_back({parts[i], i > 0});
  }
  if (pieces.empty()) return {{cleaned, false}};
  std::vector<ReridaVorTextChunk> chunks;
  ReridaVorTextChunk current = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const ReridaVorTextChunk& next = pieces[i];
    // Only pieces with equal flags merge, since a chunk has one flag for its whole text. With
    // flags false, false, true, true, false the first two may join, the next two may join, and the
    // last starts a new chunk however short it is.
    if (next.isMidSentence == current.isMidSentence) {
      std::string candidate = current.text + " " + next.text;
      if (tokenCount(tokenizer, candidate) <= maxTokens) {
        current.text = std::move(candidate);
        continue;
      }
    }
    chunks.push_back(std::move(current));
    current = next;
  }
  chunks.push_back(std::move(current));
  return chunks;
}

ReridaVorNormalizedText normalizeText(std::string_view text, bool isMidSentence, ReridaVorLanguage language) {
  const std::string cleaned = cleanup(text, language);
  std::u32string collapsed;
  bool inSpace = false;
  for (char32_t scalar : platform::unicode::decodeUtf8(cleaned)) {
    if (u_isUWhiteSpace(static_cast<UChar32>(scalar))) {
      if (!inSpace) collapsed += U' ';
      inSpace = true;
    } else {
      collapsed += scalar;
      inSpace = false;
    }
  }
  std::string result = platform::unicode::encodeUtf8(collapsed);
  if (!isMidSentence) {
    // Removing single bytes cannot damage UTF-8 here, because an ASCII byte is never part of a
    // longer sequence. The trim that follows catches a space that stood before the mark, as in
    // "hello ,".
    while (!result.empty() && (result.back() == ',' || result.back() == ';' || result.back() == ':'))
      result.pop_back();
    result = trimBlanks(result);
    Characters characters = charactersOf(result);
    if (!characters.empty() && TtsTextCharacters::isLetter(characters.front())) {
      std::string upper;
      icu::UnicodeString::fromUTF8(characters.front()).toUpper().toUTF8String(upper);
      // Upper-casing can change the length, as when ß becomes SS, so the rest is cut by the size
      // of the original character, and the characters are split again before the last one is
      // examined.
      result = upper + result.substr(characters.front().size());
      characters = charactersOf(result);
    }
    if (!characters.empty()) {
      const std::string& last = characters.back();
      if (last != "." && last != "!" && last != "?") result += ".";
    }
  }
  const std::size_t words = platform::nonEmptyPiecesBetween(result, ' ').size();
  // Short text that does not continue a sentence gets eight leading spaces and 3 as its second
  // value: "hello there," becomes "Hello there.", counts 2 words and is padded. From five words
  // on, and for continuations of any length, there is no padding and the value is 1.
  if (!isMidSentence && words < 5) return {"        " + result, 3};
  return {result, 1};
}

std::int64_t estimateMaxFrames(std::string_view text) {
  const auto words = static_cast<double>(platform::nonEmptyPiecesBetween(text, ' ').size());
  // The added 2 keeps the estimate above zero for empty text, and the cast drops the fraction: no
  // words give 25, one word gives 37 and ten give 150.
  return static_cast<std::int64_t>((words + 2.0) * 12.5);
}

}  // namespace rivulet::ReridaVorTextChunker
