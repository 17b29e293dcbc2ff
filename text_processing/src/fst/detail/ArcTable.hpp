// The form the engine runs a grammar in: every state's arcs in one array, sorted by input
// label (so a state's epsilon arcs come first), built once when the grammar is sealed and
// only read afterwards. Laid out so that expanding a state touches its header and its arcs
// and little else.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace text_processing::fst::detail {

struct ArcTable {
  struct Arc {
    std::uint16_t ilabel;  // 0: epsilon; 1-255: a byte; kNoByte: a label no byte matches
    std::uint16_t output;  // 0: writes nothing; otherwise kWrites | the byte written
    float weight;
    std::int32_t next;
    // What the engine needs to know of `next`, kept here to spare a lookup: its lookahead
    // set, and whether this arc is the only one entering it (then the state it leads to in
    // a composition is always new, and needs no look-up either).
    std::uint32_t nextLookahead : 31;
    std::uint32_t onlyEntry : 1;
  };
  static constexpr std::uint16_t kNoByte = 256;
  static constexpr std::uint16_t kWrites = 0x100;

  // State s owns arcs[states[s].firstArc, states[s + 1].firstArc); those from
  // states[s].firstByteArc on read a byte, the ones before read nothing. One more entry than
  // there are states closes the last state's arcs.
  struct State {
    std::uint32_t firstArc;
    std::uint32_t firstByteArc;
  };

  std::int32_t start = -1;  // -1: no start, the grammar accepts nothing
  std::vector<State> states{State{0, 0}};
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

  // Whether a state with lookahead set `set` can go on at a position whose next byte is
  // `byte` (0: the text's end).
  bool canContinue(std::uint32_t set, unsigned char byte) const {
    return (lookaheadSets[set][byte >> 6] >> (byte & 63)) & 1;
  }
};

// The most arcs a table can index.
inline constexpr std::uint64_t kMaxTableArcs = std::numeric_limits<std::uint32_t>::max();

// Appends a state's arcs, given in input label order, with its final weight.
void appendState(ArcTable& table, float finalWeight, const std::vector<ArcTable::Arc>& arcs);

// Maps an input label to the arc's form: labels past the bytes never match.
inline std::uint16_t arcInput(std::int64_t label) {
  return label >= 0 && label < ArcTable::kNoByte ? static_cast<std::uint16_t>(label) : ArcTable::kNoByte;
}

// Maps an output label to the arc's form: the byte it writes, if any.
inline std::uint16_t arcOutput(std::int64_t label) {
  return label == 0 ? 0 : static_cast<std::uint16_t>(ArcTable::kWrites | (label & 0xFF));
}

// Fills the lookahead sets and what each arc knows of its target, once every state is in.
// False when there are too many distinct sets to number.
bool indexTargets(ArcTable& table);

}  // namespace text_processing::fst::detail
