// CTC output into text: greedy decoding (best token per frame, repeats collapsed, blanks
// dropped) and token ids into text. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"

namespace platform {
class MultiArray;
}

namespace rivulet {

// Natural-log probabilities, frame after frame, each indexed by token id.
using CtcLogProbs = std::vector<std::vector<float>>;

// Per frame the largest value wins (the lowest id on ties; empty frames are skipped and do not
// separate repeats); a winner other than `blankId` that differs from the previous frame's is
// kept. Returns decodeCtcTokenIds of the kept ids.
std::string ctcGreedyDecode(const CtcLogProbs& logProbs, const Vocabulary& vocabulary, std::int64_t blankId);

// The same over a float32 array of shape [batch, frames, vocabulary] read from its contiguous
// storage (the batch dimension is not read). A frame of only -inf or NaN picks id 0. An array
// of lower rank, another element type or too little storage gives the empty string.
std::string ctcGreedyDecode(const platform::MultiArray& logProbs, const Vocabulary& vocabulary,
                            std::int64_t blankId);

// The pieces of the ids joined (ids without a piece skipped), U+2581 written as a space, and
// spaces and tabs trimmed from both ends; inner runs of spaces stay.
std::string decodeCtcTokenIds(const std::vector<std::int64_t>& ids, const Vocabulary& vocabulary);

// The array's frames as lists (the beam search's multi-array form); empty for an array the
// greedy overload would refuse.
CtcLogProbs ctcFramesFromArray(const platform::MultiArray& logProbs);

}  // namespace rivulet
