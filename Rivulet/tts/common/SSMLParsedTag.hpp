// One recognized SSML element of the synthesis front end's subset, with the byte range of
// the whole element (from "<" of the opening tag to ">" of the closing one).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace rivulet {

struct SSMLParsedTag {
  struct Phoneme {
    std::string alphabet;  // "ipa" when the element names none
    std::string ph;
    std::string content;
  };
  struct Sub {
    std::string alias;
    std::string content;
  };
  struct SayAs {
    std::string interpretAs;
    std::optional<std::string> format;
    std::string content;
  };

  std::variant<Phoneme, Sub, SayAs> type;
  std::size_t start = 0;
  std::size_t end = 0;
};

}  // namespace rivulet
