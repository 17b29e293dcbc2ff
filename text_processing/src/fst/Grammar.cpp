/*
 * Builds transducers arc by arc and converts them into the flat table that the engine searches.
 * The builder methods edit an OpenFst transducer; build sorts its arcs, then seal copies them into
 * the table and empties the transducer. Sorting has to come first, because the engine finds a
 * byte's arcs by binary search.
 */
#include "text_processing/src/fst/Grammar.hpp"

#include <fst/arcsort.h>

#include <cstring>
#include <limits>

#include "text_processing/src/fst/detail/GrammarFst.hpp"

namespace text_processing::fst {

// Returns false when there are too many arcs for the table or indexing the targets fails; the
// transducer is then kept and grammar.table is not replaced.
bool seal(Grammar& grammar) {
  const auto& fst = grammar.fst;
  const auto numStates = static_cast<std::size_t>(fst.NumStates());
  std::uint64_t numArcs = 0;
  for (::fst::StdArc::StateId s = 0; s < fst.NumStates(); ++s) numArcs += fst.NumArcs(s);
  if (numArcs > detail::kMaxTableArcs) return false;
  detail::ArcTable table;
  table.start = fst.Start();
  table.states.reserve(numStates + 1);
  table.finalWeight.reserve(numStates);
  table.arcs.reserve(numArcs);
  std::vector<detail::ArcTable::Arc> arcs;
  for (::fst::StdArc::StateId s = 0; s < fst.NumStates(); ++s) {
    arcs.clear();
    for (::fst::ArcIterator<::fst::StdVectorFst> it(fst, s); !it.Done(); it.Next()) {
      const auto& arc = it.Value();
      arcs.push_back({detail::arcInput(arc.ilabel), detail::arcOutput(arc.olabel), arc.weight.Value(),
                      arc.nextstate, 0, 0});
    }
    detail::appendState(table, fst.Final(s).Value(), arcs);
  }
  if (!detail::indexTargets(table)) return false;
  grammar.table = std::move(table);
  grammar.fst = ::fst::StdVectorFst();
  return true;
}

void GrammarDeleter::operator()(Grammar* grammar) const noexcept { delete grammar; }

GrammarBuilder::GrammarBuilder() : grammar_(new Grammar) {}
GrammarBuilder::~GrammarBuilder() = default;

int GrammarBuilder::addState() {
  const int state = grammar_->fst.AddState();
  if (state == 0) grammar_->fst.SetStart(0);
  return state;
}

void GrammarBuilder::setStart(int state) { grammar_->fst.SetStart(state); }

void GrammarBuilder::setFinal(int state, float weight) {
  grammar_->fst.SetFinal(state, ::fst::TropicalWeight(weight));
}

void GrammarBuilder::addArc(int from, int inputLabel, int outputLabel, float weight, int to) {
  grammar_->fst.AddArc(from, ::fst::StdArc(inputLabel, outputLabel, ::fst::TropicalWeight(weight), to));
}

// The shorter string is padded with epsilon labels and the whole weight sits on the first arc, so
// the path costs exactly `weight`. Input "ab" with output "x" gives a:x with the weight, then
// b:epsilon with 0, through one new state. Two empty strings still give one epsilon arc.
void GrammarBuilder::addPath(int from, const char* input, const char* output, float weight, int to) {
  const std::size_t in = std::strlen(input);
  const std::size_t out = std::strlen(output);
  const std::size_t steps = std::max<std::size_t>(std::max(in, out), 1);
  int state = from;
  for (std::size_t i = 0; i < steps; ++i) {
    const int next = i + 1 == steps ? to : addState();
    // The unsigned cast keeps a byte such as 0xC3 at label 195 where plain char is signed and
    // would make it negative.
    const int il = i < in ? static_cast<unsigned char>(input[i]) : 0;
    const int ol = i < out ? static_cast<unsigned char>(output[i]) : 0;
    addArc(state, il, ol, i == 0 ? weight : 0, next);
    state = next;
  }
}

GrammarPtr GrammarBuilder::build() {
  ::fst::ArcSort(&grammar_->fst, ::fst::ILabelCompare<::fst::StdArc>());
  seal(*grammar_);  // a grammar built in code never nears the limit
  GrammarPtr built = std::move(grammar_);
  // A fresh grammar keeps the builder usable, with state numbers starting at 0 again.
  grammar_.reset(new Grammar);
  return built;
}

}  // namespace text_processing::fst
