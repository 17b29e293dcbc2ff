/*
 * Turns token ids into text by rule instead of from a vocabulary file. The constructor fills the
 * tables of named tokens and languages, piece() picks the text for an id, and decode,
 * convertIdToToken and splitToWordTokens build on it, so they agree on how an id reads. Pieces set
 * by a test must be in place before these calls, since nothing locks the map.
 */
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

#include <cstdio>

namespace susurra::test {

FakeWhisperTokenizer::FakeWhisperTokenizer() {
  named_ = {{"<|endoftext|>", 50257},  {"<|startoftranscript|>", 50258},
            {"<|en|>", kEnglish},      {"<|zh|>", 50260},
            {"<|de|>", kGerman},       {"<|fr|>", kFrench},
            {"<|xx|>", kUnsupported},  {"<|translate|>", 50358},
            {"<|transcribe|>", 50359}, {"<|startofprev|>", 50361},
            {"<|nospeech|>", 50362},   {"<|notimestamps|>", 50363}};
  languages_ = {kEnglish, 50260, kGerman, kFrench, kUnsupported};
}

// The order of the checks decides: a piece set by a test wins even over a special id, then
// timestamps, then named tokens, then the generic special text. Time step 75 reads "<|1.50|>", as
// 75 * 0.02 is 1.5.
std::string FakeWhisperTokenizer::piece(std::int64_t id) const {
  if (const auto found = pieces_.find(id); found != pieces_.end()) return found->second;
  if (id >= special_.timeTokenBegin) {
    char text[32];
    std::snprintf(text, sizeof text, "<|%.2f|>", static_cast<double>(id - special_.timeTokenBegin) * 0.02);
    return text;
  }
  for (const auto& [name, named] : named_) {
    if (named == id) return name;
  }
  if (id >= special_.specialTokenBegin) return "<|special|>";
  return " w" + std::to_string(id);
}

std::vector<std::int64_t> FakeWhisperTokenizer::encode(const std::string&) const { return {}; }

std::string FakeWhisperTokenizer::decode(const std::vector<std::int64_t>& tokens) const {
  std::string text;
  for (const auto token : tokens) text += piece(token);
  return text;
}

// Knows only the tokens named in the constructor; timestamps and pieces set by a test give
// nullopt.
std::optional<std::int64_t> FakeWhisperTokenizer::convertTokenToId(const std::string& token) const {
  if (const auto found = named_.find(token); found != named_.end()) return found->second;
  return std::nullopt;
}

std::optional<std::string> FakeWhisperTokenizer::convertIdToToken(std::int64_t id) const {
  if (id < 0) return std::nullopt;
  return piece(id);
}

WordTokens FakeWhisperTokenizer::splitToWordTokens(const std::vector<std::int64_t>& tokenIds) const {
  WordTokens split;
  bool previousSpecial = false;
  for (const auto token : tokenIds) {
    const std::string text = piece(token);
    const bool special = token >= special_.specialTokenBegin;
    const bool punctuation = text.size() == 1 && std::ispunct(static_cast<unsigned char>(text[0]));
    // An empty result must open a word, or back() below would have nothing to extend. Pieces "
    // Hel", "lo", "!" give the words " Hello" and "!". Checking previousSpecial keeps text after a
    // special token from being glued to it.
    if (split.words.empty() || special || previousSpecial || punctuation || text.starts_with(" ")) {
      split.words.push_back(text);
      split.wordTokens.push_back({token});
    } else {
      split.words.back() += text;
      split.wordTokens.back().push_back(token);
    }
    previousSpecial = special;
  }
  return split;
}

}  // namespace susurra::test
