/*
 * Turns the items of a clause into readings in three passes inside phonemizeClause. The first
 * groups items into units, the second runs left to right and fills homograph keys and pauses, and
 * the third runs right to left and picks the readings. The last pass carries the next sound, the
 * break and the stress state from each unit to the one on its left, which is why its direction
 * matters. Words with a lexicon row go through rowForm, and words without one fall back to
 * LuxTtsWordFallback. The lexicon is held by reference and must outlive the pronouncer.
 */
#include "Rivulet/tts/luxtts/LuxTtsClausePronouncer.hpp"

#include <algorithm>

#include "Rivulet/tts/luxtts/LuxTtsWordFallback.hpp"
#include "Rivulet/tts/luxtts/detail/LuxTtsCharacters.hpp"

namespace rivulet {
namespace {

using namespace luxtts_detail;
using Item = LuxTtsClauseItem;

constexpr std::string_view kPrimary = "\u02C8";
constexpr std::string_view kLinkingR = "\u0279";
constexpr std::string_view kFlap = "\u027E";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool hasPrimaryStress(std::string_view pron) { return pron.find(kPrimary) != std::string_view::npos; }

// No next phone, as at the clause's end, counts as no vowel.
bool isVowelPhone(const std::optional<std::string>& phone) { return phone && isVowel(*phone); }

// Works by characters, not bytes, because a phonetic symbol may take several bytes in UTF-8 and
// must not be cut in half.
std::string withoutLastCharacter(std::string_view text) {
  std::vector<std::string> chars = characters(text);
  if (!chars.empty()) chars.pop_back();
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

// Written in capitals and read letter by letter: more than one character, all letters, and
// not one of the words that are read as words even in capitals.
bool isSpelledOut(const LuxTtsLexicon& lexicon, const std::string& word) {
  // A single capital such as "I" is not spelled out. The letter test is needed because "42" also
  // equals its own upper-case form.
  const std::vector<std::string> chars = characters(word);
  return chars.size() > 1 && upperCased(word) == word &&
         std::all_of(chars.begin(), chars.end(), [](const std::string& c) { return isLetter(c); }) &&
         !lexicon.allcapsWords().contains(lowerCased(word));
}

// A stretch of items that gets one reading: start and length index the item list, and entry is set
// only for a phrase.
struct Unit {
  enum class Kind { phrase, word, hyph, literal };
  Kind kind;
  const LuxTtsLexicon::PhraseEntry* entry = nullptr;
  std::size_t start = 0, length = 1;
};

Unit::Kind unitKind(Item::Kind kind) {
  switch (kind) {
    case Item::Kind::word:
      return Unit::Kind::word;
    case Item::Kind::hyph:
      return Unit::Kind::hyph;
    case Item::Kind::literal:
      break;
  }
  return Unit::Kind::literal;
}

}  // namespace

std::optional<std::string> LuxTtsClausePronouncer::Counters::homographKey(std::string_view token) const {
  // The order settles ties when several counters are running: verb beats past, and past beats
  // noun. An expected s-verb counts only if the token ends in "s"; otherwise the later tests still
  // apply.
  if (expectVerb > 0) return "verb";
  if (expectVerbS > 0 && endsWith(lowerCased(token), "s")) return "verb";
  if (expectPast > 0) return "past";
  if (expectNoun > 0) return "noun";
  return std::nullopt;
}

std::optional<std::string> LuxTtsClausePronouncer::flagWord(std::string_view token) {
  std::string w = lowerCased(straightApostrophes(token));
  if (w == "i" && token != "I") return std::nullopt;
  // These three must come before the general "n't" rule, which would cut them to "wo", "ca" and
  // "sha".
  if (w == "won't") return "will";
  if (w == "can't") return "can";
  if (w == "shan't") return "shall";
  if (endsWith(w, "n't")) return w.substr(0, w.size() - 3);
  if (endsWith(w, "'ll")) return "will";
  if (endsWith(w, "'ve")) return "have";
  // Any "'s" is taken as "is", a possessive included: "dog's" gives "is".
  if (endsWith(w, "'s")) return "is";
  return w;
}

std::optional<std::string> LuxTtsClausePronouncer::firstPhone(std::string_view pron) {
  // Skips leading stress marks, so "ˈæt" gives "æ"; an empty reading or one of stress marks alone
  // gives nothing.
  for (std::string& c : characters(pron))
    if (!isStressMark(c)) return c;
  return std::nullopt;
}

LuxTtsClausePronouncer::Choice LuxTtsClausePronouncer::rowForm(
    const LuxTtsLexicon::Row& row, bool atEnd, bool atStart, const std::optional<std::string>& nextFirstPhone,
    bool nextIsBreak, bool stressed) {
  // The clause's end overrides every other condition, and the choice is not reported as
  // unstressed.
  if (atEnd) return {row.final.value_or(row.mid)};
  const bool nextIsVowel = isVowelPhone(nextFirstPhone);
  // The full forms serve a row without an unstressed form, a word with a stress later on, or a
  // word before a break. Among them the pause form comes first, then the linking forms, then the
  // clause-start form, with mid as the last resort.
  if (!row.unstr || stressed || nextIsBreak) {
    if (nextIsBreak) return {row.pause.value_or(row.mid)};
    if (nextFirstPhone == kLinkingR && row.rvar) return {*row.rvar};
    if (nextIsVowel && row.vowel) return {*row.vowel};
    if (atStart && row.start) return {*row.start};
    return {row.mid};
  }
  // The unstressed form, linked to a following vowel the way the row's vowel form links mid.
  const std::string& u = *row.unstr;
  // The check for an empty mid protects the back() call below.
  if (row.vowel && nextIsVowel && !row.mid.empty()) {
    const std::string last = characters(row.mid).back();
    const std::string midHead = withoutLastCharacter(row.mid);
    // If the vowel form is mid plus "ɹ", the same sound is added to the unstressed form: mid
    // "fˈɔː", vowel form "fˈɔːɹ" and unstressed "fɔː" give "fɔːɹ". The shared last character shows
    // that both forms end alike.
    if (*row.vowel == row.mid + std::string(kLinkingR) && endsWith(u, last))
      return {u + std::string(kLinkingR), true};
    // If the vowel form swaps mid's last character for a flap, the unstressed form does the same:
    // mid "ðˈæt", vowel form "ðˈæɾ" and unstressed "ðæt" give "ðæɾ".
    if (*row.vowel == midHead + std::string(kFlap) && endsWith(u, last))
      return {withoutLastCharacter(u) + std::string(kFlap), true};
  }
  // A vowel form that differs from mid in some other way cannot be carried over, so the unstressed
  // form stays as it is.
  return {u, true};
}

std::string LuxTtsClausePronouncer::selectPhrase(const LuxTtsLexicon::PhraseEntry& entry,
                                                 const std::vector<std::string>& tokens, bool atEnd,
                                                 bool atStart,
                                                 const std::optional<std::string>& nextFirstPhone,
                                                 bool nextIsBreak) const {
  const bool capFirst =
      !tokens.empty() && !tokens.front().empty() && isUpper(characters(tokens.front()).front());
  // Forms are tried from the most specific position to the least: clause start, clause end, next
  // sound, then mid. The capitalised start form goes before the plain one, which would otherwise
  // hide it.
  if (atStart && capFirst && entry.startcap) return *entry.startcap;
  if (atStart && entry.start) return *entry.start;
  if (atEnd && entry.final) return *entry.final;
  // Linking needs a sound that follows directly, so a break or the clause's end rules it out.
  if (nextFirstPhone && !atEnd && !nextIsBreak) {
    if (nextFirstPhone == kLinkingR && entry.rvar) return *entry.rvar;
    if (isVowel(*nextFirstPhone) && entry.vowel) return *entry.vowel;
  }
  if (!atEnd) {
    if (capFirst && entry.midcap) return *entry.midcap;
    if (entry.mid) return *entry.mid;
  }
  // No stored form fits, for instance when the entry has only a vowel form and a consonant
  // follows, or has no final form at the clause's end. The phrase is then put together word by
  // word, with the final form for the last word at the end of a clause.
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out += ' ';
    const auto* row = lexicon_.lookup(tokens[i]);
    if (!row)
      out += LuxTtsWordFallback::oovPron(lexicon_, tokens[i]);
    else if (atEnd && i + 1 == tokens.size())
      out += row->final.value_or(row->mid);
    else
      out += row->mid;
  }
  return out;
}

std::string LuxTtsClausePronouncer::selectHyph(const std::vector<std::string>& parts, bool atEnd,
                                               bool atStart, const std::optional<std::string>& nextFirstPhone,
                                               bool nextIsBreak, bool stressedAfter) const {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "-" : "") + parts[i];
  // A compound listed as a whole, such as "well-known", takes precedence over its parts and may
  // use the clause-start form.
  if (const auto* row = lexicon_.lookup(joined))
    return rowForm(*row, atEnd, atStart, nextFirstPhone, nextIsBreak, stressedAfter).pron;
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const auto* row = lexicon_.lookup(part);
    // Parts before the last take their mid form whatever surrounds them; only the last part meets
    // the next word and so depends on it.
    if (i + 1 < parts.size())
      out += row ? row->mid : LuxTtsWordFallback::oovPron(lexicon_, part);
    else if (isSpelledOut(lexicon_, part))
      out += LuxTtsWordFallback::spellLetters(lexicon_, part);
    else if (!row)
      out += LuxTtsWordFallback::oovPron(lexicon_, part);
    else  // a compound's last part has no clause-start form
      out += rowForm(*row, atEnd, false, nextFirstPhone, nextIsBreak, stressedAfter).pron;
  }
  return out;
}

std::vector<std::string> LuxTtsClausePronouncer::phonemizeClause(const std::vector<Item>& items,
                                                                 bool clauseInitial,
                                                                 const std::vector<bool>& breakBefore) const {
  const std::size_t n = items.size();
  // An index past the end of breakBefore reads as no break, so a short or empty vector is
  // accepted.
  const auto breakAt = [&](std::size_t i) { return i < breakBefore.size() && breakBefore[i]; };

  // Units: the longest usable phrase at each word, else the item alone.
  std::vector<Unit> units;
  for (std::size_t i = 0; i < n;) {
    std::optional<Unit> found;
    if (items[i].kind == Item::Kind::word) {
      // Tries the longest phrase first and never reaches past the clause; a single word is not
      // looked up as a phrase.
      const std::size_t longest = std::min(lexicon_.maxPhraseLength(), n - i);
      for (std::size_t length = longest; length >= 2 && !found; --length) {
        bool plain = true;
        std::string key;
        for (std::size_t j = i; j < i + length && plain; ++j) {
          // A break before the phrase's first word is fine, but one inside it, or an item that is
          // not a word, rules this length out.
          plain = items[j].kind == Item::Kind::word && (j == i || !breakAt(j));
          key += (j == i ? "" : " ") + lowerCased(items[j].text);
        }
        if (!plain) continue;
        const auto* entry = lexicon_.phrase(key);
        if (!entry) continue;
        const bool endsClause = i + length == n;
        // Start forms count only where the clause really begins, and for an atEndOnly entry only
        // if the phrase also fills the clause. A final form alone counts only at the end. An entry
        // that fails leaves the search open to shorter phrases.
        const bool usable = entry->mid || entry->midcap || entry->vowel || entry->rvar ||
                            (endsClause && entry->final) ||
                            (i == 0 && clauseInitial && (entry->start || entry->startcap) &&
                             (!entry->atEndOnly || endsClause));
        if (usable) found = Unit{Unit::Kind::phrase, entry, i, length};
      }
    }
    units.push_back(found ? *found : Unit{unitKind(items[i].kind), nullptr, i, 1});
    i += units.back().length;
  }

  // Homograph keys from the words before, and pause marks.
  std::vector<std::optional<std::string>> keys(units.size());
  std::vector<bool> pauses(units.size(), false);
  Counters counters;
  // Items passed since the last break or pause.
  std::size_t run = 0;
  for (std::size_t u = 0; u < units.size(); ++u) {
    const Unit& unit = units[u];
    if (breakAt(unit.start)) run = 0;
    if (unit.kind == Unit::Kind::word) {
      const std::string& w = items[unit.start].text;
      // Taken before this word updates the counters, since only earlier words may decide its role.
      keys[u] = counters.homographKey(w);
      // A pause goes before a pause word that has at least two items behind it and is not the
      // clause's last item. If "and" is such a word, "cats run and jump" reaches it with run at 2,
      // so the pause is set and counting starts again from 0.
      if (lexicon_.pauseWords().contains(lowerCased(w)) && run >= 2 && unit.start + 1 != n) {
        pauses[u] = true;
        run = 0;
      }
    }
    // Words inside a phrase feed the counters too, while compounds and literals leave them
    // untouched.
    for (std::size_t j = unit.start; j < unit.start + unit.length; ++j) {
      if (items[j].kind != Item::Kind::word) continue;
      const std::optional<std::string> f = flagWord(items[j].text);
      if (f) {
        if (lexicon_.pastf().contains(*f)) {
          counters.expectVerb = counters.expectNoun = 0;
          // The decrement below already applies to this same word, so 3 leaves the expectation
          // standing for the next two words, and the 2 used in the other branches for one.
          counters.expectPast = 3;
        } else if (lexicon_.verbf().contains(*f)) {
          counters.expectVerbS = counters.expectNoun = 0;
          counters.expectVerb = 2;
        } else if (lexicon_.verbsf().contains(*f)) {
          counters.expectPast = counters.expectVerb = counters.expectNoun = 0;
          counters.expectVerbS = 2;
        } else if (lexicon_.nounf().contains(*f)) {
          counters.expectPast = counters.expectVerbS = counters.expectVerb = 0;
          counters.expectNoun = 2;
        }
      }
      // A verbextend word uses up no expectation, so the one in force reaches past it to the
      // following word.
      if (!(f && lexicon_.verbextend().contains(*f)))
        for (int* counter :
             {&counters.expectVerb, &counters.expectVerbS, &counters.expectNoun, &counters.expectPast})
          *counter = std::max(0, *counter - 1);
    }
    if (!pauses[u]) run += unit.length;
  }

  // Readings, from the clause's end back to its start.
  std::vector<std::string> out(units.size());
  std::optional<std::string> nextFirstPhone;
  bool nextIsBreak = false, stressAfter = false, stressAfterLocal = false;
  // Counts down with an unsigned index: the test comes before the decrement, so unit 0 is handled
  // and an empty clause runs no step.
  for (std::size_t u = units.size(); u-- > 0;) {
    const Unit& unit = units[u];
    const bool atEnd = unit.start + unit.length == n;
    const bool atStart = clauseInitial && unit.start == 0;
    const Item& item = items[unit.start];
    std::string pron;
    bool unstressed = false;
    switch (unit.kind) {
      case Unit::Kind::phrase: {
        std::vector<std::string> tokens;
        for (std::size_t j = unit.start; j < unit.start + unit.length; ++j) tokens.push_back(items[j].text);
        pron = selectPhrase(*unit.entry, tokens, atEnd, atStart, nextFirstPhone, nextIsBreak);
        break;
      }
      case Unit::Kind::word: {
        const std::string& w = item.text;
        // Null if no key was set or the lexicon has no reading under that key; the word then goes
        // on to its ordinary row.
        const std::string* homograph = keys[u] ? lexicon_.homograph(lowerCased(w), *keys[u]) : nullptr;
        // Spelling out comes first, so a word in capitals is read by letters even if it has a
        // homograph reading or a row.
        if (isSpelledOut(lexicon_, w)) {
          pron = LuxTtsWordFallback::spellLetters(lexicon_, w);
        } else if (homograph) {
          pron = *homograph;
        } else if (const auto* row = lexicon_.lookup(w)) {
          Choice choice = rowForm(*row, atEnd, atStart, nextFirstPhone, nextIsBreak, stressAfterLocal);
          pron = std::move(choice.pron);
          unstressed = choice.unstressed;
        } else {
          pron = LuxTtsWordFallback::oovPron(lexicon_, w);
        }
        break;
      }
      case Unit::Kind::hyph:
        pron = selectHyph(item.parts, atEnd, atStart, nextFirstPhone, nextIsBreak, stressAfter);
        break;
      case Unit::Kind::literal:
        // Passed through unchanged, yet its first sound and stress still influence the units
        // before it.
        pron = item.text;
        break;
    }
    if (unstressed) stressAfterLocal = false;
    if (unit.kind == Unit::Kind::hyph) stressAfterLocal = stressAfter;
    // From here leftwards, words take their full form instead of the unstressed one.
    if (hasPrimaryStress(pron)) stressAfterLocal = stressAfter = true;
    nextFirstPhone = firstPhone(pron);
    // A pause or break before this unit is a break after the unit handled next.
    nextIsBreak = pauses[u] || breakAt(unit.start);
    // Moved last, because the stress and first-phone checks above still read pron.
    out[u] = std::move(pron);
  }
  return out;
}

}  // namespace rivulet
