// The nine languages of the multilingual grapheme-to-phoneme model, their input tags and
// the voices that speak them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet {

class MultilingualG2PLanguage {
 public:
  enum Case {
    americanEnglish,
    britishEnglish,
    spanish,
    french,
    hindi,
    italian,
    japanese,
    brazilianPortuguese,
    mandarinChinese,
  };

  constexpr MultilingualG2PLanguage(Case value) : value_(value) {}  // NOLINT: a case converts to its language

  static constexpr std::array<Case, 9> allCases = {
      americanEnglish, britishEnglish,      spanish,        french, hindi, italian,
      japanese,        brazilianPortuguese, mandarinChinese};

  // The exact codes only ("eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz", "cmn").
  static std::optional<MultilingualG2PLanguage> fromRawValue(std::string_view code);
  // By the first two characters of a voice ("af_heart" is American English), case-sensitive.
  static std::optional<MultilingualG2PLanguage> fromKokoroVoice(std::string_view voice);

  std::string_view charsiuCode() const;
  // "<" code ">: ", the tag in front of every input.
  std::string prefix() const;

  Case value() const { return value_; }
  bool operator==(const MultilingualG2PLanguage&) const = default;

 private:
  Case value_;
};

}  // namespace rivulet
