// Clean-up of a merged token list at the seams: the capitalised repeat of a word that a
// chunk produces when it restarts in mid-sentence. A pure function, safe from any thread.
#pragma once

#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"

namespace rivulet {

// Of two adjacent words equal apart from letter case and within `overlapSeconds` of each
// other, keeps the lower-case one (unless the first ends a sentence). Unchanged without a
// vocabulary.
std::vector<FrameToken> collapseSeamWordDuplicates(const std::vector<FrameToken>& tokens,
                                                   const Vocabulary& vocabulary, double overlapSeconds);

}  // namespace rivulet
