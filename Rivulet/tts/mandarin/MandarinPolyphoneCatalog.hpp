// The polyphone model's label set ("POLYPHONIC_CHARS.txt": a hanzi, spaces or tabs, one
// bopomofo reading per line): every distinct reading sorted is a label, and each character
// lists the label indices it may take. Immutable once built; thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

class MandarinPolyphoneCatalog {
 public:
  // Throws the read error or MandarinAssetError(catalogMalformed).
  static MandarinPolyphoneCatalog load(const std::filesystem::path& file);
  explicit MandarinPolyphoneCatalog(std::string_view text);

  // A bopomofo reading with its tone as a trailing digit: ˊ 2, ˇ 3, ˋ 4, ˙ 5, else "1"
  // appended. Only the last character is looked at.
  static std::string toneDigitForm(std::string_view label);

  const std::vector<std::string>& chars() const { return chars_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::map<std::string, std::vector<int>, std::less<>>& candidatesByChar() const {
    return candidatesByChar_;
  }
  const std::vector<int>* candidates(std::string_view character) const;
  std::optional<std::string> bopomofo(int label) const;

 private:
  std::vector<std::string> chars_;
  std::vector<std::string> labels_;
  std::map<std::string, std::vector<int>, std::less<>> candidatesByChar_;
};

}  // namespace rivulet
