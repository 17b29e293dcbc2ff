#include "text_processing/src/fst/Engine.hpp"

#include <fst/vector-fst.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/fst/detail/GrammarFst.hpp"

namespace text_processing::fst {

namespace {

using ::fst::StdArc;
using StateId = StdArc::StateId;
using Fst = ::fst::StdVectorFst;

// The composition of the text's bytes (a linear acceptor) with the grammar, expanded from
// the start: a state is a (text position, grammar state) pair. Epsilon-input arcs keep the
// position; an arc reading the byte at the position moves past it. The grammar's arcs are
// sorted by input label, so the epsilons come first and the byte's arcs are found by a
// binary search. Only what the start reaches is built.
Fst composeWithText(const Fst& grammar, std::string_view text) {
  Fst composed;
  const auto grammarStates = static_cast<std::uint64_t>(grammar.NumStates());
  std::unordered_map<std::uint64_t, StateId> index;
  std::vector<std::pair<std::size_t, StateId>> pending;
  auto stateFor = [&](std::size_t pos, StateId q) {
    const std::uint64_t key = pos * grammarStates + static_cast<std::uint64_t>(q);
    auto [it, added] = index.emplace(key, 0);
    if (added) {
      it->second = composed.AddState();
      pending.emplace_back(pos, q);
    }
    return it->second;
  };
  composed.SetStart(stateFor(0, grammar.Start()));
  while (!pending.empty()) {
    const auto [pos, q] = pending.back();
    pending.pop_back();
    const StateId from = index.at(pos * grammarStates + static_cast<std::uint64_t>(q));
    if (pos == text.size()) composed.SetFinal(from, grammar.Final(q));
    ::fst::ArcIteratorData<StdArc> data;
    grammar.InitArcIterator(q, &data);
    const StdArc* begin = data.arcs;
    const StdArc* end = data.arcs + data.narcs;
    for (const StdArc* arc = begin; arc != end && arc->ilabel == 0; ++arc) {
      composed.AddArc(from, StdArc(0, arc->olabel, arc->weight, stateFor(pos, arc->nextstate)));
    }
    if (pos == text.size()) continue;
    const int byte = static_cast<unsigned char>(text[pos]);
    const StdArc* first =
        std::lower_bound(begin, end, byte, [](const StdArc& arc, int label) { return arc.ilabel < label; });
    for (const StdArc* arc = first; arc != end && arc->ilabel == byte; ++arc) {
      composed.AddArc(from, StdArc(byte, arc->olabel, arc->weight, stateFor(pos + 1, arc->nextstate)));
    }
  }
  return composed;
}

// Reverse post-order of a depth-first search from the start: a topological order whenever
// the transducer is acyclic, which a composition with a linear acceptor is unless the grammar
// loops on epsilon input.
std::vector<StateId> processingOrder(const Fst& fst) {
  std::vector<StateId> postOrder;
  std::vector<bool> visited(static_cast<std::size_t>(fst.NumStates()), false);
  std::vector<std::pair<StateId, bool>> stack{{fst.Start(), false}};
  while (!stack.empty()) {
    auto [state, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      postOrder.push_back(state);
      continue;
    }
    if (visited[state]) continue;
    visited[state] = true;
    stack.emplace_back(state, true);
    for (::fst::ArcIterator<Fst> arc(fst, state); !arc.Done(); arc.Next()) {
      if (!visited[arc.Value().nextstate]) stack.emplace_back(arc.Value().nextstate, false);
    }
  }
  std::reverse(postOrder.begin(), postOrder.end());
  return postOrder;
}

std::optional<std::string> bestPathOutput(const Fst& fst) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const auto numStates = static_cast<std::size_t>(fst.NumStates());
  std::vector<float> distance(numStates, kInfinity);
  struct Predecessor {
    StateId state = ::fst::kNoStateId;
    int label = 0;
  };
  std::vector<Predecessor> predecessor(numStates);
  distance[fst.Start()] = 0;
  for (StateId state : processingOrder(fst)) {
    if (distance[state] == kInfinity) continue;
    for (::fst::ArcIterator<Fst> it(fst, state); !it.Done(); it.Next()) {
      const auto& arc = it.Value();
      const float cost = distance[state] + arc.weight.Value();
      if (cost < distance[arc.nextstate]) {
        distance[arc.nextstate] = cost;
        predecessor[arc.nextstate] = {state, arc.olabel};
      }
    }
  }
  StateId best = ::fst::kNoStateId;
  float bestTotal = kInfinity;
  for (StateId s = 0; s < static_cast<StateId>(numStates); ++s) {
    const float total = distance[s] + fst.Final(s).Value();
    if (total < bestTotal) {
      bestTotal = total;
      best = s;
    }
  }
  if (best == ::fst::kNoStateId) return std::nullopt;
  std::string bytes;
  // The walk is bounded by the state count: a predecessor cycle (possible only on a
  // cyclic transducer) cannot hang it.
  for (std::size_t steps = 0; best != fst.Start() && steps < numStates; ++steps) {
    const auto& p = predecessor[best];
    if (p.state == ::fst::kNoStateId) break;
    if (p.label != 0) bytes.push_back(static_cast<char>(p.label & 0xFF));
    best = p.state;
  }
  std::reverse(bytes.begin(), bytes.end());
  std::string text = platform::unicode::isValidUtf8(bytes)
                         ? bytes
                         : platform::unicode::encodeUtf8(platform::unicode::decodeUtf8(bytes));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> apply(const Grammar& grammar, std::string_view text) {
  if (grammar.fst.Start() == ::fst::kNoStateId) return std::nullopt;
  // The search runs on the composition as it is: trimming it and removing its epsilon arcs
  // would cost more than the search itself, and neither changes which paths exist or what
  // they cost (dead ends never reach a final state; epsilon arcs are relaxed like others).
  return bestPathOutput(composeWithText(grammar.fst, text));
}

}  // namespace text_processing::fst
