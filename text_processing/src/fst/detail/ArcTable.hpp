// The form the engine runs a grammar in: every state's arcs in one array, sorted by input
// label (so a state's epsilon arcs come first), built once when the grammar is sealed and
// only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace text_processing::fst::detail {

struct ArcTable {
  struct Arc {
    std::int32_t ilabel;
    std::int32_t olabel;
    float weight;
    std::int32_t next;
  };

  std::int32_t start = -1;  // -1: no start, the grammar accepts nothing
  // State s owns arcs[firstArc[s], firstArc[s + 1]); those from firstByteArc[s] on read a
  // byte, the ones before read nothing.
  std::vector<std::uint32_t> firstArc{0};
  std::vector<std::uint32_t> firstByteArc;
  std::vector<float> finalWeight;  // +infinity: not final
  std::vector<Arc> arcs;

  // What each state can do next through epsilon arcs alone: bit b (1-255) when it can read
  // byte b, bit 0 when it can stop at a final state. A text position whose state cannot read
  // the text's next byte (or, at the end, stop) leads nowhere, so the composition skips it.
  // Sets are shared: `lookahead[s]` indexes `lookaheadSets`.
  using ByteSet = std::array<std::uint64_t, 4>;
  std::vector<std::uint32_t> lookahead;
  std::vector<ByteSet> lookaheadSets;

  std::int32_t numStates() const { return static_cast<std::int32_t>(finalWeight.size()); }

  // Whether `state` can go on at a position whose next byte is `byte` (0: the text's end).
  bool canContinue(std::int32_t state, unsigned char byte) const {
    const ByteSet& set = lookaheadSets[lookahead[static_cast<std::size_t>(state)]];
    return (set[byte >> 6] >> (byte & 63)) & 1;
  }
};

// Fills `lookahead` and `lookaheadSets` from the arcs and final weights.
void computeLookahead(ArcTable& table);

// The most arcs a table can index.
inline constexpr std::uint64_t kMaxTableArcs = std::numeric_limits<std::uint32_t>::max();

}  // namespace text_processing::fst::detail
