/*
 * Works in place from the back, so erasing an "er" never shifts a pair still to be checked.
 */
#include "Rivulet/tts/mandarin/MandarinErhua.hpp"

namespace rivulet::MandarinErhua {

void merge(std::vector<MandarinSyllable>& syllables) {
  if (syllables.size() < 2) return;
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(syllables.size()) - 1;
  while (i >= 1) {
    MandarinSyllable& previous = syllables[i - 1];
    if (syllables[i].base == "er" && !previous.base.empty() && previous.base != "er") {
      previous.erhua = true;
      syllables.erase(syllables.begin() + i);
      // The host is not "er" itself, so the pair it ends is skipped.
      i -= 2;
    } else {
      i -= 1;
    }
  }
}

}  // namespace rivulet::MandarinErhua
