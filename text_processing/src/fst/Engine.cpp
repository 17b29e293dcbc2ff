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
    if (pos_.empty()) return std::nullopt;
    search(grammar, text.size());
    return output();
  }

 private:
  struct Arc {
    std::int32_t olabel;
    float weight;
    std::uint32_t next;
  };

  std::uint32_t stateFor(std::size_t pos, std::int32_t q, std::uint64_t grammarStates) {
    const std::uint64_t key = pos * grammarStates + static_cast<std::uint64_t>(q);
    const auto fresh = static_cast<std::uint32_t>(pos_.size());
    const auto [id, added] = index_.insert(key, fresh);
    if (added) {
      pos_.push_back(static_cast<std::uint32_t>(pos));
      q_.push_back(q);
      arcBegin_.push_back(0);
      arcEnd_.push_back(0);
      pending_.push_back(id);
    }
    return id;
  }

  // Epsilon-input arcs keep the position; an arc reading the byte at the position moves
  // past it. The byte's arcs are found by a binary search among the state's byte arcs.
  // A state that cannot read the byte at its position (or stop, at the end) is never built:
  // no path through it is accepted, so leaving it out changes neither the cheapest path nor
  // which of two equal ones wins (the states kept are met, and searched, in the same order).
  void compose(const ArcTable& grammar, std::string_view text) {
    pos_.clear();
    q_.clear();
    arcBegin_.clear();
    arcEnd_.clear();
    arcs_.clear();
    pending_.clear();
    index_.clear();
    const auto grammarStates = static_cast<std::uint64_t>(grammar.numStates());
    auto byteAt = [&](std::size_t pos) {
      return pos < text.size() ? static_cast<unsigned char>(text[pos]) : static_cast<unsigned char>(0);
    };
    if (!grammar.canContinue(grammar.start, byteAt(0))) return;
    stateFor(0, grammar.start, grammarStates);
    while (!pending_.empty()) {
      const std::uint32_t from = pending_.back();
      pending_.pop_back();
      const std::size_t pos = pos_[from];
      const auto q = static_cast<std::size_t>(q_[from]);
      const ArcTable::Arc* arcs = grammar.arcs.data();
      const ArcTable::Arc* begin = arcs + grammar.firstArc[q];
      const ArcTable::Arc* bytes = arcs + grammar.firstByteArc[q];
      const ArcTable::Arc* end = arcs + grammar.firstArc[q + 1];
      arcBegin_[from] = static_cast<std::uint32_t>(arcs_.size());
      const unsigned char here = byteAt(pos);
      for (const ArcTable::Arc* arc = begin; arc != bytes; ++arc) {
        if (!grammar.canContinue(arc->next, here)) continue;
        const std::uint32_t to = stateFor(pos, arc->next, grammarStates);
        arcs_.push_back({arc->olabel, arc->weight, to});
      }
      if (pos < text.size()) {
        const int byte = here;
        const unsigned char next = byteAt(pos + 1);
        const ArcTable::Arc* first = std::lower_bound(
            bytes, end, byte, [](const ArcTable::Arc& arc, int label) { return arc.ilabel < label; });
        for (const ArcTable::Arc* arc = first; arc != end && arc->ilabel == byte; ++arc) {
          if (!grammar.canContinue(arc->next, next)) continue;
          const std::uint32_t to = stateFor(pos + 1, arc->next, grammarStates);
          arcs_.push_back({arc->olabel, arc->weight, to});
        }
      }
      arcEnd_[from] = static_cast<std::uint32_t>(arcs_.size());
    }
  }

  // Reverse post-order of a depth-first search from the start: a topological order whenever
  // the lattice is acyclic, which it is unless the grammar loops on epsilon input. Equal-cost
  // paths resolve to the one relaxed first in this order.
  void processingOrder() {
    order_.clear();
    visited_.assign(pos_.size(), 0);
    stack_.clear();
    stack_.push_back({0, false});
    while (!stack_.empty()) {
      const auto [state, expanded] = stack_.back();
      stack_.pop_back();
      if (expanded) {
        order_.push_back(state);
        continue;
      }
      if (visited_[state]) continue;
      visited_[state] = 1;
      stack_.push_back({state, true});
      for (std::uint32_t a = arcBegin_[state]; a != arcEnd_[state]; ++a) {
        if (!visited_[arcs_[a].next]) stack_.push_back({arcs_[a].next, false});
      }
    }
    std::reverse(order_.begin(), order_.end());
  }

  void search(const ArcTable& grammar, std::size_t textSize) {
    processingOrder();
    const std::size_t numStates = pos_.size();
    distance_.assign(numStates, kInfinity);
    predecessor_.assign(numStates, Predecessor{});
    distance_[0] = 0;
    for (std::uint32_t state : order_) {
      const float here = distance_[state];
      if (here == kInfinity) continue;
      for (std::uint32_t a = arcBegin_[state]; a != arcEnd_[state]; ++a) {
        const Arc& arc = arcs_[a];
        const float cost = here + arc.weight;
        if (cost < distance_[arc.next]) {
          distance_[arc.next] = cost;
          predecessor_[arc.next] = {state, arc.olabel};
        }
      }
    }
    best_ = kNone;
    float bestTotal = kInfinity;
    for (std::uint32_t s = 0; s < numStates; ++s) {
      if (pos_[s] != textSize) continue;
      const float total = distance_[s] + grammar.finalWeight[static_cast<std::size_t>(q_[s])];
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
    for (std::size_t steps = 0; at != 0 && steps < pos_.size(); ++steps) {
      const auto& p = predecessor_[at];
      if (p.state == kNone) break;
      if (p.label != 0) bytes.push_back(static_cast<char>(p.label & 0xFF));
      at = p.state;
    }
    std::reverse(bytes.begin(), bytes.end());
    std::string text = platform::unicode::isValidUtf8(bytes)
                           ? std::move(bytes)
                           : platform::unicode::encodeUtf8(platform::unicode::decodeUtf8(bytes));
    if (text.empty()) return std::nullopt;
    return text;
  }

  struct Predecessor {
    std::uint32_t state = kNone;
    std::int32_t label = 0;
  };

  // Per lattice state.
  std::vector<std::uint32_t> pos_;
  std::vector<std::int32_t> q_;
  std::vector<std::uint32_t> arcBegin_;
  std::vector<std::uint32_t> arcEnd_;
  std::vector<Arc> arcs_;
  std::vector<std::uint32_t> pending_;
  detail::StateIndex index_;
  // The search.
  std::vector<std::uint32_t> order_;
  std::vector<std::uint8_t> visited_;
  std::vector<std::pair<std::uint32_t, bool>> stack_;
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
  // they cost (dead ends never reach a final state; epsilon arcs are relaxed like others).
  thread_local Lattice lattice;
  return lattice.bestOutput(table, text);
}

}  // namespace text_processing::fst
