/*
 * Turns phoneme text into model ids through a table read from a file of symbol, tab, id lines.
 * Loading is strict: a malformed line, a repeated symbol or a missing pad entry throws. Lookup is
 * lenient: unknown symbols are dropped, so a result can be shorter than its input or empty, which
 * the synthesizer then rejects.
 */
#include "Rivulet/tts/luxtts/LuxTtsTokenizer.hpp"

#include <charconv>
#include <set>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

const AppLogger& luxTtsTokenizerLogger() { return AppLogger::shared("LuxTtsTokenizer"); }

// from_chars accepts no leading plus, so one is removed first. The whole field must be consumed:
// "+7" gives 7, while "7x" or a trailing carriage return fails.
bool readId(std::string_view text, std::int64_t& id) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// An unreadable file and an absent one both surface as tokenizerFailed.
LuxTtsTokenizer::LuxTtsTokenizer(const std::filesystem::path& tokensFile) {
  std::optional<std::string> text;
  try {
    text = platform::files::read(tokensFile);
  } catch (const std::exception& error) {
    throw LuxTtsError::tokenizerFailed("cannot read " + tokensFile.string() + ": " + error.what());
  }
  if (!text) throw LuxTtsError::tokenizerFailed("cannot read " + tokensFile.string() + ": no such file");
  *this = parse(*text);
}

LuxTtsTokenizer LuxTtsTokenizer::parse(std::string_view text) {
  LuxTtsTokenizer tokenizer;
  std::size_t start = 0;
  // A final newline yields one last empty line, which is skipped; a last line without a newline is
  // still read.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    std::int64_t id = 0;
    if (tab == std::string_view::npos || !readId(line.substr(tab + 1), id))
      throw LuxTtsError::tokenizerFailed("malformed tokens.txt line: " + std::string(line));
    // The symbol is not trimmed, so a space can be an entry of its own.
    const std::string symbol(line.substr(0, tab));
    if (!tokenizer.tokenToId_.emplace(symbol, id).second)
      throw LuxTtsError::tokenizerFailed("duplicate token: " + symbol);
  }
  const auto pad = tokenizer.tokenToId_.find("_");
  if (pad == tokenizer.tokenToId_.end())
    throw LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'");
  tokenizer.padId_ = pad->second;
  return tokenizer;
}

// Looks up one code point at a time, so table entries of several code points cannot match here,
// and a combining mark needs its own entry.
std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(std::string_view phonemes) const {
  const std::u32string scalars = platform::unicode::decodeUtf8(phonemes);
  std::vector<std::int64_t> ids;
  ids.reserve(scalars.size());
  // A set, so the warning lists each unknown symbol once however often it occurs.
  std::set<std::string> unknown;
  for (char32_t scalar : scalars) {
    std::string symbol;
    platform::unicode::appendUtf8(symbol, scalar);
    const auto found = tokenToId_.find(symbol);
    if (found != tokenToId_.end()) {
      ids.push_back(found->second);
    } else {
      unknown.insert(symbol);
    }
  }
  if (!unknown.empty()) {
    std::string list;
    for (const std::string& symbol : unknown) list += (list.empty() ? "" : " ") + symbol;
    luxTtsTokenizerLogger().warning("Skipped OOV phoneme tokens: " + list);
  }
  return ids;
}

// Matches whole strings, which reaches entries of several code points. Unknown tokens are dropped
// without a warning.
std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(const std::vector<std::string>& tokens) const {
  std::vector<std::int64_t> ids;
  for (const std::string& token : tokens)
    if (const auto found = tokenToId_.find(token); found != tokenToId_.end()) ids.push_back(found->second);
  return ids;
}

}  // namespace rivulet
