// The LuxTTS phoneme table of "tokens.txt" (one "symbol<TAB>id" per line, "_" the pad) and
// the phoneme-to-id lookup, one Unicode scalar at a time. Immutable; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class LuxTtsTokenizer {
 public:
  // Throws LuxTtsError(tokenizerFailed): unreadable, a malformed line, a duplicate symbol,
  // no "_".
  explicit LuxTtsTokenizer(const std::filesystem::path& tokensFile);
  static LuxTtsTokenizer parse(std::string_view text);

  // One id per known scalar; unknown ones are skipped and logged once per call, sorted.
  std::vector<std::int64_t> tokenIds(std::string_view phonemes) const;
  // One id per known string; unknown ones are skipped silently.
  std::vector<std::int64_t> tokenIds(const std::vector<std::string>& tokens) const;

  const std::map<std::string, std::int64_t>& tokenToId() const { return tokenToId_; }
  std::int64_t padId() const { return padId_; }
  std::size_t vocabSize() const { return tokenToId_.size(); }

 private:
  LuxTtsTokenizer() = default;

  std::map<std::string, std::int64_t> tokenToId_;
  std::int64_t padId_ = 0;
};

}  // namespace rivulet
