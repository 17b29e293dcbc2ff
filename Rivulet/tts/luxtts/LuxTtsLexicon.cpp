/*
 * Builds the in-memory pronunciation tables from two byte buffers and answers exact-key queries
 * against them. The path constructor reads both files and hands them to parse(), which inflates
 * the row text, checks its encoding and passes it to parseRows(), then walks the JSON object into
 * the phrase, homograph, word-set and letter tables. A failure throws before parse() returns, so
 * no half-filled lexicon reaches a caller. The query methods are const; lookup(), phrase() and
 * homograph() hand out pointers into the tables, valid while the lexicon lives, and letter()
 * returns a copy.
 */
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"

#include <nlohmann/json.hpp>
#include <variant>

#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/detail/LuxTtsCharacters.hpp"
#include "Rivulet/tts/luxtts/detail/RawDeflate.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using nlohmann::json;

// The full lexicon has about this many rows; reserving them avoids rehashing while filling.
constexpr std::size_t kExpectedRows = 140'000;
constexpr int kMaxJsonDepth = 16;

// A read can fail by throwing or by returning an empty optional; both become tokenizerFailed, so
// callers have one error type to handle.
std::string readFile(const std::filesystem::path& file) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::files::read(file);
  } catch (const std::exception& error) {
    throw LuxTtsError::tokenizerFailed("cannot read " + file.string() + ": " + error.what());
  }
  if (!bytes) throw LuxTtsError::tokenizerFailed("cannot read " + file.string() + ": no such file");
  // `*bytes` is not a plain local variable, so without the explicit move the return would copy the
  // whole file.
  return std::move(*bytes);
}

// Yields one piece more than there are separators, empty ones included: "a\t\tb" gives "a", "",
// "b", and empty text gives one empty piece. Keeping the empty pieces is what holds the columns at
// fixed indexes. The views point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    pieces.push_back(
        text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return pieces;
    begin = end + 1;
  }
}

// A row cut short after its last filled column and a row with an empty column both read as absent.
std::optional<std::string> optionalColumn(const std::vector<std::string_view>& fields, std::size_t index) {
  if (index >= fields.size() || fields[index].empty()) return std::nullopt;
  return std::string(fields[index]);
}

[[noreturn]] void malformed() { throw LuxTtsError::tokenizerFailed("malformed G2P aux JSON"); }

// For parts the format requires: absence or any other JSON type throws. The reference points into
// `object`.
const json& member(const json& object, const char* name, json::value_t type) {
  const auto found = object.find(name);
  if (found == object.end() || found->type() != type) malformed();
  return *found;
}

// The lenient counterpart of member(): a value of the wrong type counts as absent instead of
// throwing.
std::optional<std::string> optionalString(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::vector<std::string> words(const std::string& key) {
  std::vector<std::string> pieces;
  for (std::string_view piece : split(key, ' '))
    if (!piece.empty()) pieces.emplace_back(piece);
  return pieces;
}

}  // namespace

// Column 0 is the key and column 1 the ordinary reading; the rest are optional. For "the\tA\t\tB"
// the result is mid "A", no final form and unstr "B".
std::unordered_map<std::string, LuxTtsLexicon::Row> LuxTtsLexicon::parseRows(std::string_view text) {
  std::unordered_map<std::string, Row> rows;
  rows.reserve(kExpectedRows);
  for (std::string_view line : split(text, '\n')) {
    // A file written with CRLF line ends reads like one written with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = split(line, '\t');
    // A line without a tab has no reading and is skipped silently; a word followed by a tab and
    // nothing else is kept with an empty mid.
    if (fields.size() < 2) continue;
    Row row;
    row.mid = std::string(fields[1]);
    row.final = optionalColumn(fields, 2);
    row.unstr = optionalColumn(fields, 3);
    row.vowel = optionalColumn(fields, 4);
    row.pause = optionalColumn(fields, 5);
    row.start = optionalColumn(fields, 6);
    row.rvar = optionalColumn(fields, 7);
    // When a word occurs twice, the later line replaces the whole earlier row; forms of the two
    // are not combined.
    rows.insert_or_assign(std::string(fields[0]), std::move(row));
  }
  return rows;
}

LuxTtsLexicon::LuxTtsLexicon(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile)
    : LuxTtsLexicon(parse(readFile(lexiconFile), readFile(auxFile))) {}

LuxTtsLexicon LuxTtsLexicon::parse(std::string_view compressedLexicon, std::string_view auxJson) {
  auto inflated = luxtts_detail::inflateRaw(compressedLexicon);
  if (const auto* failure = std::get_if<luxtts_detail::InflateFailure>(&inflated))
    throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: " + failure->description);
  // A reference into `inflated`, so that variant has to stay alive until parseRows() has copied
  // the fields into strings.
  const std::string& text = std::get<std::string>(inflated);
  if (!platform::unicode::isValidUtf8(text)) throw LuxTtsError::tokenizerFailed("lexicon is not UTF-8");

  LuxTtsLexicon lexicon;
  lexicon.entries_ = parseRows(text);

  json aux;
  try {
    aux = platform::parseBoundedJson(auxJson, kMaxJsonDepth);
  } catch (const std::exception& error) {
    throw LuxTtsError::tokenizerFailed(std::string("cannot parse G2P aux JSON: ") + error.what());
  }
  if (!aux.is_object()) malformed();
  // The four sections must be present as objects, though they may be empty; what is inside them is
  // checked section by section below.
  const json& phrases = member(aux, "phrases", json::value_t::object);
  const json& homographs = member(aux, "homographs", json::value_t::object);
  const json& flagSets = member(aux, "flag_sets", json::value_t::object);
  const json& letters = member(aux, "letters", json::value_t::object);

  for (const auto& [key, value] : phrases.items()) {
    if (!value.is_object()) malformed();
    PhraseEntry entry;
    entry.mid = optionalString(value, "mid");
    entry.midcap = optionalString(value, "midcap");
    entry.final = optionalString(value, "final");
    entry.vowel = optionalString(value, "vowel");
    entry.start = optionalString(value, "start");
    entry.startcap = optionalString(value, "startcap");
    entry.rvar = optionalString(value, "r");
    // Flags other than "$atend", and flags that are not strings, are passed over without an error.
    if (const auto flags = value.find("flags"); flags != value.end() && flags->is_array())
      for (const json& flag : *flags)
        if (flag.is_string() && flag.get<std::string>() == "$atend") entry.atEndOnly = true;
    // The key is split into words here, but the table below keeps it exactly as the JSON spells
    // it, so phrase() needs the same spacing and case.
    entry.flagWords = words(key);
    // Counted in words, not characters: a key "as well as" raises the maximum to 3. The size has
    // to be read before the entry is moved away on the next line.
    lexicon.maxPhraseLength_ = std::max(lexicon.maxPhraseLength_, entry.flagWords.size());
    lexicon.phrases_.emplace(key, std::move(entry));
  }

  for (const auto& [word, readings] : homographs.items()) {
    if (!readings.is_object()) malformed();
    // Creates the word's table even if it has no readings; homograph() answers null for that word
    // just as for an unknown one.
    auto& table = lexicon.homographs_[word];
    for (const auto& [key, reading] : readings.items()) {
      if (!reading.is_string()) malformed();
      table.emplace(key, reading.get<std::string>());
    }
  }

  std::map<std::string, WordSet, std::less<>> sets;
  for (const auto& [name, list] : flagSets.items()) {
    if (!list.is_array()) malformed();
    auto& set = sets[name];
    for (const json& word : list) {
      if (!word.is_string()) malformed();
      set.insert(word.get<std::string>());
    }
  }
  // Returns a copy, and an empty set for a name the JSON lacks, so a missing set switches its rule
  // off rather than failing the load.
  const auto named = [&](const char* name) {
    const auto found = sets.find(name);
    return found == sets.end() ? WordSet{} : found->second;
  };
  lexicon.verbf_ = named("verbf");
  lexicon.verbsf_ = named("verbsf");
  lexicon.nounf_ = named("nounf");
  lexicon.pastf_ = named("pastf");
  lexicon.verbextend_ = named("verbextend");
  lexicon.pauseWords_ = named("pause");
  // The two sets become one: pauseWords() does not tell a "pause" word from a "brk" word.
  lexicon.pauseWords_.merge(named("brk"));
  lexicon.allcapsWords_ = named("allcaps");
  // "abbrev" overrides "allcaps": a word listed in both is left out of allcapsWords(). This has to
  // run after allcapsWords_ is filled.
  for (const std::string& word : named("abbrev")) lexicon.allcapsWords_.erase(word);

  for (const auto& [letter, reading] : letters.items()) {
    if (!reading.is_string()) malformed();
    lexicon.letters_.emplace(letter, reading.get<std::string>());
  }
  return lexicon;
}

// The exact spelling is tried first, so with rows "Polish" and "polish" the word "Polish" gets its
// own row, while "POLISH" misses and falls back to "polish".
const LuxTtsLexicon::Row* LuxTtsLexicon::lookup(std::string_view word) const {
  const std::string straight = luxtts_detail::straightApostrophes(word);
  if (const auto found = entries_.find(straight); found != entries_.end()) return &found->second;
  if (const auto found = entries_.find(luxtts_detail::lowerCased(straight)); found != entries_.end())
    return &found->second;
  return nullptr;
}

const LuxTtsLexicon::PhraseEntry* LuxTtsLexicon::phrase(const std::string& key) const {
  const auto found = phrases_.find(key);
  return found == phrases_.end() ? nullptr : &found->second;
}

const std::string* LuxTtsLexicon::homograph(const std::string& word, const std::string& key) const {
  const auto readings = homographs_.find(word);
  if (readings == homographs_.end()) return nullptr;
  const auto found = readings->second.find(key);
  return found == readings->second.end() ? nullptr : &found->second;
}

std::string LuxTtsLexicon::letter(const std::string& lowerCaseLetter) const {
  const auto found = letters_.find(lowerCaseLetter);
  return found == letters_.end() ? std::string() : found->second;
}

}  // namespace rivulet
