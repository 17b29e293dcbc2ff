// The pinyin dictionary: single characters with all their readings (the first the
// default) and phrases with one reading sequence, read from two headerless little-endian
// record files. Immutable once built; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class MandarinPinyinDict {
 public:
  using Phrases = std::map<std::string, std::vector<std::string>, std::less<>>;
  using Singles = std::map<std::uint32_t, std::vector<std::string>>;

  // Reads and parses "pinyin_single.bin", then "pinyin_phrases.bin". Throws
  // platform::PosixError or std::runtime_error for an unreadable file and
  // MandarinAssetError(dictTruncated) for a malformed one.
  static MandarinPinyinDict load(const std::filesystem::path& singlesFile,
                                 const std::filesystem::path& phrasesFile);
  // Records: u32 scalar, u8 count, then per reading u8 length + UTF-8.
  static Singles parseSingles(std::string_view bytes);
  // Records: u16 length + UTF-8 phrase, u8 count, then per reading u8 length + UTF-8.
  static Phrases parsePhrases(std::string_view bytes);

  MandarinPinyinDict(Phrases phrases, Singles singles);

  const Phrases& phrases() const { return phrases_; }
  const Singles& singles() const { return singles_; }
  // The longest phrase key in characters, at least 1.
  int maxPhraseCharCount() const { return maxPhraseCharCount_; }

 private:
  Phrases phrases_;
  Singles singles_;
  int maxPhraseCharCount_ = 1;
};

}  // namespace rivulet
