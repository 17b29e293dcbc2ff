#include "text_processing/src/fst/Engine.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/fst/detail/ArcTable.hpp"
#include "text_processing/src/fst/detail/GrammarFst.hpp"
#include "text_processing/src/fst/detail/StateIndex.hpp"

namespace text_processing::fst {

namespace {

using detail::ArcTable;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The composition of the text's bytes (a linear acceptor) with a grammar, and the search for
// its cheapest path. A state is a (text position, grammar state) pair, numbered in the order
// the expansion from the start meets it; each state's arcs are stored together when it is
// expanded. Only what the start reaches is built. The buffers live for the thread and are
// reused, so a call allocates only while they grow.
class Lattice {
 public:
  std::optional<std::string> bestOutput(const ArcTable& grammar, std::string_view text) {
    compose(grammar, text);
    if (states_.empty()) return std::nullopt;
    search(grammar, text.size());
    return output();
  }

 private:
  struct State {
    std::uint32_t pos = 0;
    std::int32_t q = 0;
    std::uint32_t firstArc = 0;  // arcs_[firstArc, lastArc)
    std::uint32_t lastArc = 0;
  };

  struct Arc {
    std::uint32_t next = 0;
    std::uint16_t output = 0;  // as in ArcTable::Arc
    float weight = 0;
  };

  struct Predecessor {
    std::uint32_t state = kNone;
    std::uint16_t output = 0;
  };

  // The lattice state of (pos, q), added and queued when it is new. `mayExist` false says it
  // cannot have been met before.
  std::uint32_t stateFor(std::size_t pos, std::int32_t q, std::uint64_t grammarStates, bool mayExist = true) {
    const auto fresh = static_cast<std::uint32_t>(states_.size());
    std::pair<std::uint32_t, bool> found{fresh, true};
    if (mayExist) found = index_.insert(pos * grammarStates + static_cast<std::uint64_t>(q), fresh);
    if (found.second) {
      // Filled field by field: a record built whole on the stack and copied in costs a
      // store-forwarding stall on every state.
      State& state = states_.emplace_back();
      state.pos = static_cast<std::uint32_t>(pos);
      state.q = q;
      pending_.push_back(fresh);
    }
    return found.first;
  }

  void addArc(std::uint32_t to, const ArcTable::Arc& from) {
    Arc& arc = arcs_.emplace_back();
    arc.next = to;
    arc.output = from.output;
    arc.weight = from.weight;
  }

  // Epsilon-input arcs keep the position; an arc reading the byte at the position moves
  // past it. The byte's arcs are found by a binary search among the state's byte arcs.
  // A state that cannot read the byte at its position (or stop, at the end) is never built:
  // no path through it is accepted, so leaving it out changes neither the cheapest path nor
  // which of two equal ones wins (the states kept are met, and searched, in the same order).
  void compose(const ArcTable& grammar, std::string_view text) {
    states_.clear();
    arcs_.clear();
    pending_.clear();
    index_.clear();
    const auto grammarStates = static_cast<std::uint64_t>(grammar.numStates());
    auto byteAt = [&](std::size_t pos) {
      return pos < text.size() ? static_cast<unsigned char>(text[pos]) : static_cast<unsigned char>(0);
    };
    const auto start = static_cast<std::size_t>(grammar.start);
    if (!grammar.canContinue(grammar.lookahead[start], byteAt(0))) return;
    stateFor(0, grammar.start, grammarStates);
    const ArcTable::Arc* arcs = grammar.arcs.data();
    while (!pending_.empty()) {
      const std::uint32_t from = pending_.back();
      pending_.pop_back();
      const std::size_t pos = states_[from].pos;
      const auto q = static_cast<std::size_t>(states_[from].q);
      const ArcTable::Arc* begin = arcs + grammar.states[q].firstArc;
      const ArcTable::Arc* bytes = arcs + grammar.states[q].firstByteArc;
      const ArcTable::Arc* end = arcs + grammar.states[q + 1].firstArc;
      const auto firstArc = static_cast<std::uint32_t>(arcs_.size());
      const unsigned char here = byteAt(pos);
      for (const ArcTable::Arc* arc = begin; arc != bytes; ++arc) {
        if (!grammar.canContinue(arc->nextLookahead, here)) continue;
        const std::uint32_t to = stateFor(pos, arc->next, grammarStates, !arc->onlyEntry);
        addArc(to, *arc);
      }
      if (pos < text.size()) {
        const unsigned char after = byteAt(pos + 1);
        const ArcTable::Arc* first = std::lower_bound(
            bytes, end, here, [](const ArcTable::Arc& arc, unsigned char byte) { return arc.ilabel < byte; });
        for (const ArcTable::Arc* arc = first; arc != end && arc->ilabel == here; ++arc) {
          if (!grammar.canContinue(arc->nextLookahead, after)) continue;
          const std::uint32_t to = stateFor(pos + 1, arc->next, grammarStates, !arc->onlyEntry);
          addArc(to, *arc);
        }
      }
      states_[from].firstArc = firstArc;
      states_[from].lastArc = static_cast<std::uint32_t>(arcs_.size());
    }
  }

  // Reverse post-order of a depth-first search from the start: a topological order whenever
  // the lattice is acyclic, which it is unless the grammar loops on epsilon input. Equal-cost
  // paths resolve to the one relaxed first in this order. A stack entry is a state, with the
  // top bit set once its successors have been pushed.
  void processingOrder() {
    constexpr std::uint32_t kExpanded = std::uint32_t{1} << 31;
    order_.clear();
    visited_.assign(states_.size(), 0);
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
      const std::uint32_t entry = stack_.back();
      stack_.pop_back();
      if (entry & kExpanded) {
        order_.push_back(entry & ~kExpanded);
        continue;
      }
      if (visited_[entry]) continue;
      visited_[entry] = 1;
      stack_.push_back(entry | kExpanded);
      for (std::uint32_t a = states_[entry].firstArc; a != states_[entry].lastArc; ++a) {
        if (!visited_[arcs_[a].next]) stack_.push_back(arcs_[a].next);
      }
    }
    std::reverse(order_.begin(), order_.end());
  }

  void search(const ArcTable& grammar, std::size_t textSize) {
    processingOrder();
    const std::size_t numStates = states_.size();
    distance_.assign(numStates, kInfinity);
    predecessor_.assign(numStates, Predecessor{});
    distance_[0] = 0;
    for (std::uint32_t state : order_) {
      const float here = distance_[state];
      if (here == kInfinity) continue;
      for (std::uint32_t a = states_[state].firstArc; a != states_[state].lastArc; ++a) {
        const Arc& arc = arcs_[a];
        const float cost = here + arc.weight;
        if (cost < distance_[arc.next]) {
          distance_[arc.next] = cost;
          predecessor_[arc.next].state = state;
          predecessor_[arc.next].output = arc.output;
        }
      }
    }
    best_ = kNone;
    float bestTotal = kInfinity;
    for (std::uint32_t s = 0; s < numStates; ++s) {
      if (states_[s].pos != textSize) continue;
      const float total = distance_[s] + grammar.finalWeight[static_cast<std::size_t>(states_[s].q)];
      if (total < bestTotal) {
        bestTotal = total;
        best_ = s;
      }
    }
  }

  std::optional<std::string> output() const {
    if (best_ == kNone) return std::nullopt;
    std::string bytes;
    // The walk is bounded by the state count: a predecessor cycle (possible only when the
    // grammar loops on epsilon input) cannot hang it.
    std::uint32_t at = best_;
    for (std::size_t steps = 0; at != 0 && steps < states_.size(); ++steps) {
      const auto& p = predecessor_[at];
      if (p.state == kNone) break;
      if (p.output != 0) bytes.push_back(static_cast<char>(p.output & 0xFF));
      at = p.state;
    }
    std::reverse(bytes.begin(), bytes.end());
    std::string text = platform::unicode::isValidUtf8(bytes)
                           ? std::move(bytes)
                           : platform::unicode::encodeUtf8(platform::unicode::decodeUtf8(bytes));
    if (text.empty()) return std::nullopt;
    return text;
  }

  std::vector<State> states_;
  std::vector<Arc> arcs_;
  std::vector<std::uint32_t> pending_;
  detail::StateIndex index_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint8_t> visited_;
  std::vector<std::uint32_t> stack_;
  std::vector<float> distance_;
  std::vector<Predecessor> predecessor_;
  std::uint32_t best_ = kNone;
};

}  // namespace

std::optional<std::string> apply(const Grammar& grammar, std::string_view text) {
  const ArcTable& table = grammar.table;
  if (table.start < 0 || table.start >= table.numStates()) return std::nullopt;
  // The search runs on the composition as it is: trimming it and removing its epsilon arcs
  // would cost more than the search itself, and neither changes which paths exist or what
  // they cost (epsilon arcs are relaxed like others).
  thread_local Lattice lattice;
  return lattice.bestOutput(table, text);
}

}  // namespace text_processing::fst
