// What the LuxTTS grapheme-to-phoneme step knows: the pronunciation lexicon with its
// context forms, multi-word phrases, homograph readings, the word sets that steer
// grammatical guesses and pauses, and letter names. It is read from two files: the lexicon,
// a raw DEFLATE stream of tab-separated lines (word, mid, final, unstr, vowel, pause, start,
// r), and a JSON object with "phrases", "homographs", "flag_sets" and "letters".
// Immutable once built; thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rivulet {

class LuxTtsLexicon {
 public:
  // One lexicon row; the optional forms are absent when the file's column is empty.
  struct Row {
    std::string mid;                   // the ordinary reading
    std::optional<std::string> final;  // at the end of a clause
    std::optional<std::string> unstr;  // where no stressed word follows
    std::optional<std::string> vowel;  // before a vowel
    std::optional<std::string> pause;  // before a pause or a break
    std::optional<std::string> start;  // at the start of a clause
    std::optional<std::string> rvar;   // before an "ɹ"
  };

  struct PhraseEntry {
    std::optional<std::string> mid, midcap, final, vowel, start, startcap, rvar;
    // Its start forms serve only a phrase that is the whole clause.
    bool atEndOnly = false;
    std::vector<std::string> flagWords;
  };

  // The two files in the resource folder.
  static constexpr const char* lexiconFileName = "luxtts_en_us_lexicon.tsv.gz";
  static constexpr const char* auxFileName = "luxtts_en_us_g2p_aux.json";

  // Throws LuxTtsError(tokenizerFailed): a file missing or unreadable ("cannot read <path>:
  // ..."), "cannot decompress lexicon: ...", "lexicon is not UTF-8", "cannot parse G2P aux
  // JSON: ..." and "malformed G2P aux JSON".
  LuxTtsLexicon(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile);
  // The same from the files' contents: `compressedLexicon` is the raw DEFLATE stream.
  static LuxTtsLexicon parse(std::string_view compressedLexicon, std::string_view auxJson);

  // The row stored under the word (curly apostrophes straightened), else under its lower
  // case; a capitalized row is found only by its exact spelling.
  const Row* lookup(std::string_view word) const;
  const PhraseEntry* phrase(const std::string& key) const;
  // The reading under "verb", "past" or "noun" of a lower-case word.
  const std::string* homograph(const std::string& word, const std::string& key) const;
  // A letter's name; empty when the letter has none.
  std::string letter(const std::string& lowerCaseLetter) const;

  std::size_t maxPhraseLength() const { return maxPhraseLength_; }
  std::size_t rowCount() const { return entries_.size(); }

  using WordSet = std::set<std::string, std::less<>>;
  const WordSet& verbf() const { return verbf_; }
  const WordSet& verbsf() const { return verbsf_; }
  const WordSet& nounf() const { return nounf_; }
  const WordSet& pastf() const { return pastf_; }
  const WordSet& verbextend() const { return verbextend_; }
  const WordSet& pauseWords() const { return pauseWords_; }
  const WordSet& allcapsWords() const { return allcapsWords_; }

  // The lexicon rows of decompressed text (tests and the parser).
  static std::unordered_map<std::string, Row> parseRows(std::string_view text);

 private:
  LuxTtsLexicon() = default;

  std::unordered_map<std::string, Row> entries_;
  std::map<std::string, PhraseEntry, std::less<>> phrases_;
  std::size_t maxPhraseLength_ = 1;
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> homographs_;
  WordSet verbf_, verbsf_, nounf_, pastf_, verbextend_, pauseWords_, allcapsWords_;
  std::map<std::string, std::string, std::less<>> letters_;
};

}  // namespace rivulet
