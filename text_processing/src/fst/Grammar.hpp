// A loaded grammar: a weighted transducer over UTF-8 bytes (label = byte, 0 = epsilon) with
// tropical weights, read-only once built and safe to read from any number of threads.
// The transducer itself lives behind this opaque type so that only the engine's sources
// see the transducer library.
#pragma once

#include <memory>

namespace text_processing::fst {

class Grammar;

struct GrammarDeleter {
  void operator()(Grammar* grammar) const noexcept;
};

using GrammarPtr = std::unique_ptr<Grammar, GrammarDeleter>;

// Builds small grammars in code (tests, fixtures). States are numbered from 0 in the order
// they are added; the first state added is the start unless setStart says otherwise.
class GrammarBuilder {
 public:
  GrammarBuilder();
  ~GrammarBuilder();
  GrammarBuilder(const GrammarBuilder&) = delete;
  GrammarBuilder& operator=(const GrammarBuilder&) = delete;

  int addState();
  void setStart(int state);
  void setFinal(int state, float weight = 0);
  void addArc(int from, int inputLabel, int outputLabel, float weight, int to);
  // Adds states and arcs reading `input` and writing `output` from `from` to `to`.
  void addPath(int from, const char* input, const char* output, float weight, int to);
  // The grammar, with its arcs sorted by input label; the builder is left empty.
  GrammarPtr build();

 private:
  GrammarPtr grammar_;
};

}  // namespace text_processing::fst
