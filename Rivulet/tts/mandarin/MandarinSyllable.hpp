// One Mandarin syllable as the front end passes it around: toneless pinyin ("v" for ü), a
// tone 1 to 5 (5 the neutral tone) and whether it carries an r-colouring.
#pragma once

#include <string>

namespace rivulet {

struct MandarinSyllable {
  std::string base;
  int tone = 5;
  bool erhua = false;
  friend bool operator==(const MandarinSyllable&, const MandarinSyllable&) = default;
};

}  // namespace rivulet
