// Chooses the LuxTTS reading of one clause: groups words into lexicon phrases, guesses the
// grammatical role of homographs from the words before them, marks where pauses fall, and
// then walks the clause from its end, so that each word's form can depend on what follows
// (the next sound for linking "ɹ", vowel forms and flaps, a pause or break after it, a
// stressed word later on, the clause's start and end). Pure functions over an immutable
// lexicon; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"

namespace rivulet {

// One element of a clause: a word as written, a hyphenated compound's parts, or a ready
// phoneme string.
struct LuxTtsClauseItem {
  enum class Kind { word, hyph, literal };
  Kind kind = Kind::word;
  std::string text;                // word and literal
  std::vector<std::string> parts;  // hyph, at least two

  static LuxTtsClauseItem word(std::string text) { return {Kind::word, std::move(text), {}}; }
  static LuxTtsClauseItem hyph(std::vector<std::string> parts) { return {Kind::hyph, {}, std::move(parts)}; }
  static LuxTtsClauseItem literal(std::string text) { return {Kind::literal, std::move(text), {}}; }
};

class LuxTtsClausePronouncer {
 public:
  // Countdowns of what the previous words lead one to expect next.
  struct Counters {
    int expectVerb = 0, expectVerbS = 0, expectNoun = 0, expectPast = 0;
    // "verb", "past", "noun" or nothing, for the next token.
    std::optional<std::string> homographKey(std::string_view token) const;
  };

  explicit LuxTtsClausePronouncer(const LuxTtsLexicon& lexicon) : lexicon_(lexicon) {}

  // One reading per unit (a phrase covers several items), in order. breakBefore[i] tells
  // that a bracket or quotation mark stood between item i and the one before; it has one
  // entry per item.
  std::vector<std::string> phonemizeClause(const std::vector<LuxTtsClauseItem>& items, bool clauseInitial,
                                           const std::vector<bool>& breakBefore) const;

  std::string selectPhrase(const LuxTtsLexicon::PhraseEntry& entry, const std::vector<std::string>& tokens,
                           bool atEnd, bool atStart, const std::optional<std::string>& nextFirstPhone,
                           bool nextIsBreak) const;
  std::string selectHyph(const std::vector<std::string>& parts, bool atEnd, bool atStart,
                         const std::optional<std::string>& nextFirstPhone, bool nextIsBreak,
                         bool stressedAfter) const;

  // The lower-case word the expectation sets are keyed by, contractions resolved
  // ("isn't" -> "is"); nothing for a lower-case "i".
  static std::optional<std::string> flagWord(std::string_view token);
  // The first character of a reading that is not a stress mark.
  static std::optional<std::string> firstPhone(std::string_view pron);

 private:
  struct Choice {
    std::string pron;
    bool unstressed = false;
  };
  static Choice rowForm(const LuxTtsLexicon::Row& row, bool atEnd, bool atStart,
                        const std::optional<std::string>& nextFirstPhone, bool nextIsBreak, bool stressed);

  const LuxTtsLexicon& lexicon_;
};

}  // namespace rivulet
