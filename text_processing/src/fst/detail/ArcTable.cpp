#include "text_processing/src/fst/detail/ArcTable.hpp"

#include <cstddef>
#include <limits>
#include <map>

namespace text_processing::fst::detail {

namespace {

void add(ArcTable::ByteSet& set, unsigned byte) { set[byte >> 6] |= std::uint64_t{1} << (byte & 63); }

bool merge(ArcTable::ByteSet& into, const ArcTable::ByteSet& from) {
  bool changed = false;
  for (std::size_t i = 0; i < into.size(); ++i) {
    const std::uint64_t merged = into[i] | from[i];
    changed |= merged != into[i];
    into[i] = merged;
  }
  return changed;
}

}  // namespace

void appendState(ArcTable& table, float finalWeight, const std::vector<ArcTable::Arc>& arcs) {
  std::uint32_t byteArc = table.states.back().firstArc;
  for (const auto& arc : arcs) {
    if (arc.ilabel == 0) ++byteArc;
    table.arcs.push_back(arc);
  }
  table.states.back().firstByteArc = byteArc;
  table.states.push_back({static_cast<std::uint32_t>(table.arcs.size()), 0});
  table.finalWeight.push_back(finalWeight);
}

bool indexTargets(ArcTable& table) {
  const auto numStates = static_cast<std::size_t>(table.numStates());
  std::vector<ArcTable::ByteSet> sets(numStates, ArcTable::ByteSet{});
  // Who reaches each state through one epsilon arc, for the propagation below.
  std::vector<std::uint32_t> firstSource(numStates + 1, 0);
  for (std::size_t s = 0; s < numStates; ++s) {
    if (table.finalWeight[s] != std::numeric_limits<float>::infinity()) add(sets[s], 0);
    for (std::uint32_t a = table.states[s].firstArc; a != table.states[s + 1].firstArc; ++a) {
      const auto& arc = table.arcs[a];
      if (arc.ilabel == 0) {
        ++firstSource[static_cast<std::size_t>(arc.next) + 1];
      } else if (arc.ilabel != ArcTable::kNoByte) {
        add(sets[s], static_cast<unsigned>(arc.ilabel));
      }
    }
  }
  for (std::size_t s = 0; s < numStates; ++s) firstSource[s + 1] += firstSource[s];
  std::vector<std::uint32_t> sources(firstSource[numStates]);
  std::vector<std::uint32_t> fill(firstSource.begin(), firstSource.end() - 1);
  for (std::size_t s = 0; s < numStates; ++s) {
    for (std::uint32_t a = table.states[s].firstArc; a != table.states[s].firstByteArc; ++a) {
      sources[fill[static_cast<std::size_t>(table.arcs[a].next)]++] = static_cast<std::uint32_t>(s);
    }
  }
  // A state can do whatever its epsilon successors can: push each change back to the
  // states before it until nothing changes (epsilon loops settle too).
  std::vector<std::uint32_t> work(numStates);
  std::vector<bool> queued(numStates, true);
  for (std::size_t s = 0; s < numStates; ++s) work[s] = static_cast<std::uint32_t>(s);
  while (!work.empty()) {
    const std::uint32_t s = work.back();
    work.pop_back();
    queued[s] = false;
    for (std::uint32_t i = firstSource[s]; i != firstSource[s + 1]; ++i) {
      const std::uint32_t source = sources[i];
      if (merge(sets[source], sets[s]) && !queued[source]) {
        queued[source] = true;
        work.push_back(source);
      }
    }
  }
  std::map<ArcTable::ByteSet, std::uint32_t> ids;
  table.lookahead.resize(numStates);
  table.lookaheadSets.clear();
  for (std::size_t s = 0; s < numStates; ++s) {
    auto [it, added] = ids.emplace(sets[s], static_cast<std::uint32_t>(table.lookaheadSets.size()));
    if (added) table.lookaheadSets.push_back(sets[s]);
    table.lookahead[s] = it->second;
  }
  if (table.lookaheadSets.size() >= (std::size_t{1} << 31)) return false;
  // The start is entered once more than its arcs say: a composition begins there.
  std::vector<std::uint32_t> entries(numStates, 0);
  if (table.start >= 0) ++entries[static_cast<std::size_t>(table.start)];
  for (const auto& arc : table.arcs) ++entries[static_cast<std::size_t>(arc.next)];
  for (auto& arc : table.arcs) {
    const auto next = static_cast<std::size_t>(arc.next);
    arc.nextLookahead = table.lookahead[next];
    arc.onlyEntry = entries[next] == 1 ? 1 : 0;
  }
  return true;
}

}  // namespace text_processing::fst::detail
