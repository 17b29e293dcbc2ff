#include "text_processing/src/fst/Engine.hpp"

#include <fst/compose.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/fst/detail/GrammarFst.hpp"

namespace text_processing::fst {

namespace {

using ::fst::StdArc;
using StateId = StdArc::StateId;
using Fst = ::fst::StdVectorFst;

Fst linearAcceptor(std::string_view text) {
  Fst acceptor;
  StateId state = acceptor.AddState();
  acceptor.SetStart(state);
  for (unsigned char byte : text) {
    StateId next = acceptor.AddState();
    acceptor.AddArc(state, StdArc(byte, byte, StdArc::Weight::One(), next));
    state = next;
  }
  acceptor.SetFinal(state, StdArc::Weight::One());
  return acceptor;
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
  Fst input = linearAcceptor(text);
  ::fst::ComposeFstOptions<StdArc> options;
  options.gc_limit = 0;
  Fst composed(::fst::ComposeFst<StdArc>(input, grammar.fst, options));
  if (composed.Properties(::fst::kError, false)) return std::nullopt;
  if (composed.Start() == ::fst::kNoStateId || composed.NumStates() == 0) return std::nullopt;
  // The search runs on the composition as it is: trimming it and removing its epsilon arcs
  // would cost more than the search itself, and neither changes which paths exist or what
  // they cost (dead ends never reach a final state; epsilon arcs are relaxed like others).
  return bestPathOutput(composed);
}

}  // namespace text_processing::fst
