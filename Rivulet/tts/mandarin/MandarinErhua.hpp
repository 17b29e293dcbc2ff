// Folds a syllable "er" into the syllable before it as its r-colouring (花儿 is one
// syllable "hua" with erhua), walking pairs from the end. Stateless.
#pragma once

#include <vector>

#include "Rivulet/tts/mandarin/MandarinSyllable.hpp"

namespace rivulet::MandarinErhua {
void merge(std::vector<MandarinSyllable>& syllables);
}  // namespace rivulet::MandarinErhua
