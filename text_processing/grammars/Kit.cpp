/*
 * Builds byte-level transducers from literals and tables and combines them into larger ones.
 * Literals become straight chains of arcs; tables go through a trie that stringMap turns into arcs
 * and then shrinks with optimize. The combining functions work on copies, while append, optimize
 * and sortForLookup change the machine they are given. A string map may write output before it has
 * read anything, which inputFirst later moves behind the first byte read. Sorting belongs last,
 * since new arcs break the order.
 */
#include "text_processing/grammars/Kit.hpp"

#include <fst/arcsort.h>
#include <fst/closure.h>
#include <fst/compose.h>
#include <fst/concat.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/difference.h>
#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/union.h>

#include <map>

namespace grammars {

namespace {

using ::fst::StdArc;
using Weight = StdArc::Weight;

// Where char is signed, bytes from 0x80 up would give negative labels. The cast keeps them in
// range: the first byte of "か", 0xE3, becomes 227.
int label(char c) { return static_cast<unsigned char>(c); }

// Reads all of `in` before writing any of `out`, so each arc has one empty side. With both empty,
// the single state is start and end, and the path matches the empty string.
Fst pathOf(std::string_view in, std::string_view out) {
  Fst f;
  auto state = f.AddState();
  f.SetStart(state);
  for (char c : in) {
    auto next = f.AddState();
    f.AddArc(state, StdArc(label(c), 0, Weight::One(), next));
    state = next;
  }
  for (char c : out) {
    auto next = f.AddState();
    f.AddArc(state, StdArc(0, label(c), Weight::One(), next));
    state = next;
  }
  f.SetFinal(state, Weight::One());
  return f;
}

}  // namespace

// Each arc writes the byte it reads. For "" this is one final state, the neutral piece that
// `concat` starts from and `optional` falls back on.
Fst accept(std::string_view text) {
  Fst f;
  auto state = f.AddState();
  f.SetStart(state);
  for (char c : text) {
    auto next = f.AddState();
    f.AddArc(state, StdArc(label(c), label(c), Weight::One(), next));
    state = next;
  }
  f.SetFinal(state, Weight::One());
  return f;
}

Fst cross(std::string_view from, std::string_view to) { return pathOf(from, to); }
Fst insert(std::string_view text) { return pathOf("", text); }
Fst drop(std::string_view text) { return pathOf(text, ""); }

namespace {

// A trie over the inputs of a string map. Each node knows the longest output prefix all
// entries below it share, so the map writes every output as early as its input settles it;
// minimization then folds the trie's identical subtrees (the "twenty three" after any
// hundred) into one.
struct TrieNode {
  std::map<char, int> children;
  std::vector<std::size_t> ending;  // entries whose input ends here
  std::string common;               // longest output prefix shared by the subtree
  // Tells a node no entry has reached yet from one whose entries share nothing; both have an empty
  // `common`.
  bool hasCommon = false;
};

// The first output is taken whole and each later one can only shorten it: "twenty two" and then
// "twenty three" leave "twenty t". The cut is made by bytes and may fall inside a UTF-8 character,
// which is harmless because labels are bytes.
void shareCommon(std::vector<TrieNode>& nodes, int node, const std::string& output) {
  TrieNode& n = nodes[static_cast<std::size_t>(node)];
  if (!n.hasCommon) {
    n.common = output;
    n.hasCommon = true;
    return;
  }
  std::size_t k = 0;
  while (k < n.common.size() && k < output.size() && n.common[k] == output[k]) ++k;
  n.common.resize(k);
}

// Adds arcs writing `text` (after an arc that reads `input` and writes the first byte).
int addChain(Fst& f, int from, int input, std::string_view text) {
  int state = from;
  // With nothing to read or write no state is added, and the caller goes on from the state it
  // passed in.
  if (input == 0 && text.empty()) return state;
  std::size_t i = 0;
  if (input != 0) {
    const int next = f.AddState();
    f.AddArc(state, StdArc(input, text.empty() ? 0 : label(text[0]), Weight::One(), next));
    state = next;
    i = text.empty() ? 0 : 1;
  }
  for (; i < text.size(); ++i) {
    const int next = f.AddState();
    f.AddArc(state, StdArc(0, label(text[i]), Weight::One(), next));
    state = next;
  }
  return state;
}

// `written` is how many output bytes the path to `state` has already produced. A child's entries
// are a subset of its parent's, so its common prefix is at least as long and starts the same way;
// `substr(written)` therefore yields just the part still owed.
void emitNode(Fst& f, const std::vector<TrieNode>& nodes, const Pairs& pairs, int node, int state,
              std::size_t written) {
  const TrieNode& n = nodes[static_cast<std::size_t>(node)];
  for (std::size_t entry : n.ending) {
    const int end = addChain(f, state, 0, std::string_view(pairs[entry].second).substr(written));
    // When nothing is left to write, `end` is `state` itself, which may still have children: one
    // key can be the prefix of another.
    f.SetFinal(end, Weight::One());
  }
  for (const auto& [c, child] : n.children) {
    const std::string& common = nodes[static_cast<std::size_t>(child)].common;
    const int next = addChain(f, state, label(c), std::string_view(common).substr(written));
    emitNode(f, nodes, pairs, child, next, common.size());
  }
}

}  // namespace

// An empty table gives a machine that accepts nothing. A key listed twice with different outputs
// keeps both, as separate paths of equal weight.
Fst stringMap(const Pairs& pairs) {
  std::vector<TrieNode> nodes(1);
  for (std::size_t e = 0; e < pairs.size(); ++e) {
    int node = 0;
    shareCommon(nodes, 0, pairs[e].second);
    for (char c : pairs[e].first) {
      // Nodes are reached by index each time, because `emplace_back` below may move the vector and
      // leave references dangling.
      auto found = nodes[static_cast<std::size_t>(node)].children.find(c);
      int child;
      if (found == nodes[static_cast<std::size_t>(node)].children.end()) {
        child = static_cast<int>(nodes.size());
        nodes[static_cast<std::size_t>(node)].children.emplace(c, child);
        nodes.emplace_back();
      } else {
        child = found->second;
      }
      node = child;
      shareCommon(nodes, node, pairs[e].second);
    }
    nodes[static_cast<std::size_t>(node)].ending.push_back(e);
  }
  Fst f;
  const int start = f.AddState();
  f.SetStart(start);
  // What all outputs share is written before any input is read. With a single entry that is its
  // whole output.
  const int root = addChain(f, start, 0, nodes[0].common);
  emitNode(f, nodes, pairs, 0, root, nodes[0].common.size());
  optimize(f);
  return f;
}

Fst acceptAny(const std::vector<std::string>& texts) {
  Pairs pairs;
  for (const auto& t : texts) pairs.emplace_back(t, t);
  return stringMap(pairs);
}

Fst without(const Fst& accepted, const std::vector<std::string>& except) {
  // The difference wants the words it takes away as a deterministic acceptor without
  // epsilons; a string map may write its output on other arcs than it reads, so both sides
  // are taken as the input they read.
  Fst words = acceptAny(except);
  ::fst::Project(&words, ::fst::ProjectType::INPUT);
  ::fst::RmEpsilon(&words);
  // Determinization treats epsilon as an ordinary symbol, so the epsilons have to be removed
  // before it.
  Fst determinized;
  ::fst::Determinize(words, &determinized);
  // Taking the input side makes each arc write what it reads, so any rewriting done by `accepted`
  // is absent from the result.
  Fst kept = accepted;
  ::fst::Project(&kept, ::fst::ProjectType::INPUT);
  ::fst::RmEpsilon(&kept);
  ::fst::ArcSort(&kept, ::fst::OLabelCompare<StdArc>());
  ::fst::ArcSort(&determinized, ::fst::ILabelCompare<StdArc>());
  Fst out;
  ::fst::Difference(kept, determinized, &out);
  return out;
}

// Each byte is an alternative of its own, so a multi-byte character passed here would match one of
// its bytes, not the character. No bytes means nothing is accepted.
Fst anyByteOf(std::string_view bytes) {
  Fst f;
  auto start = f.AddState();
  auto end = f.AddState();
  f.SetStart(start);
  f.SetFinal(end, Weight::One());
  for (char c : bytes) f.AddArc(start, StdArc(label(c), label(c), Weight::One(), end));
  return f;
}

Fst anyCharExcept(std::string_view except) {
  std::string ascii;
  // Starts above the space and stops before DEL, which also leaves out the control characters.
  for (int c = 0x21; c < 0x7F; ++c) {
    if (except.find(static_cast<char>(c)) == std::string_view::npos) ascii.push_back(static_cast<char>(c));
  }
  // The lead byte fixes how many continuation bytes follow: "か" is E3 81 8B, a `lead3` and two
  // tails. C0, C1 and anything above F4 never begin a valid character and are left out.
  std::string lead2, lead3, lead4, cont;
  for (int c = 0xC2; c <= 0xDF; ++c) lead2.push_back(static_cast<char>(c));
  for (int c = 0xE0; c <= 0xEF; ++c) lead3.push_back(static_cast<char>(c));
  for (int c = 0xF0; c <= 0xF4; ++c) lead4.push_back(static_cast<char>(c));
  for (int c = 0x80; c <= 0xBF; ++c) cont.push_back(static_cast<char>(c));
  const Fst tail = anyByteOf(cont);
  return unionOf({anyByteOf(ascii), concat({anyByteOf(lead2), tail}), concat({anyByteOf(lead3), tail, tail}),
                  concat({anyByteOf(lead4), tail, tail, tail})});
}

Fst digit() { return anyByteOf("0123456789"); }

// Numbers below ten get two entries, "7" and "07", with the same reading. `spoken` is called with
// 1 to `last` only, so zero is never matched.
Fst smallNumbers(int last, const std::function<std::string(int)>& spoken) {
  Pairs pairs;
  for (int n = 1; n <= last; ++n) {
    pairs.emplace_back(std::to_string(n), spoken(n));
    if (n < 10) pairs.emplace_back(twoDigits(n), spoken(n));
  }
  return stringMap(pairs);
}

Pairs fullWidthForms() {
  Pairs pairs;
  for (unsigned c = 0xFF01; c <= 0xFF5E; ++c) {
    // Encodes the code point as three UTF-8 bytes by hand. U+FF11 gives EF BC 91, and its partner
    // is 0xFF11 - 0xFF01 + 0x21 = 0x31, "1".
    const std::string wide{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    pairs.emplace_back(wide, std::string(1, static_cast<char>(c - 0xFF01 + 0x21)));
  }
  return pairs;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Copies each part's states behind a fresh start state and links them by epsilon arcs. State
// numbers shift by `offset`: a first part of three states takes 1 to 3, the next begins at 4.
// Nothing leads back to the new start, so a loop in one part cannot reach another.
Fst unionOf(const std::vector<Fst>& parts) {
  Fst f;
  auto start = f.AddState();
  f.SetStart(start);
  for (const auto& part : parts) {
    Fst copy(part);
    const int offset = f.NumStates();
    for (int s = 0; s < copy.NumStates(); ++s) f.AddState();
    for (int s = 0; s < copy.NumStates(); ++s) {
      f.SetFinal(offset + s, copy.Final(s));
      for (::fst::ArcIterator<Fst> it(copy, s); !it.Done(); it.Next()) {
        auto arc = it.Value();
        arc.nextstate += offset;
        f.AddArc(offset + s, arc);
      }
    }
    // A part that accepts nothing may have no start state, and then it adds no branch.
    if (copy.Start() != ::fst::kNoStateId)
      f.AddArc(start, StdArc(0, 0, Weight::One(), offset + copy.Start()));
  }
  return f;
}

// Naming the vector type picks the other overload; passing `parts` directly would call this
// function again.
Fst unionOf(std::initializer_list<Fst> parts) { return unionOf(std::vector<Fst>(parts)); }

// One part that accepts nothing makes the whole sequence accept nothing.
Fst concat(std::initializer_list<Fst> parts) {
  Fst f = accept("");
  for (const auto& part : parts) ::fst::Concat(&f, part);
  return f;
}

void append(Fst& to, const Fst& part) { ::fst::Concat(&to, part); }

Fst optional(const Fst& part) { return unionOf({part, accept("")}); }

Fst star(const Fst& part) {
  Fst f(part);
  ::fst::Closure(&f, ::fst::CLOSURE_STAR);
  return f;
}

// Unlike `star`, this needs one pass through `part`. For both, `part` should read at least one
// byte, or the loop can turn without consuming input.
Fst plus(const Fst& part) {
  Fst f(part);
  ::fst::Closure(&f, ::fst::CLOSURE_PLUS);
  return f;
}

// The weight sits on an arc ahead of `part` that no loop returns to, so it is paid once per path
// even when `part` repeats.
Fst weighted(const Fst& part, float weight) {
  Fst tail(part);
  Fst head;
  auto s = head.AddState();
  auto e = head.AddState();
  head.SetStart(s);
  head.SetFinal(e, Weight::One());
  head.AddArc(s, StdArc(0, 0, Weight(weight), e));
  ::fst::Concat(&head, tail);
  return head;
}

// Composition matches the output labels of `first` with the input labels of `second` and relies on
// sorted arcs to find them. `Connect` then removes states that lead to no match; if no output
// fits, the result is empty.
Fst compose(const Fst& first, const Fst& second) {
  Fst a(first);
  Fst b(second);
  ::fst::ArcSort(&a, ::fst::OLabelCompare<StdArc>());
  ::fst::ArcSort(&b, ::fst::ILabelCompare<StdArc>());
  Fst out(::fst::ComposeFst<StdArc>(a, b));
  ::fst::Connect(&out);
  return out;
}

// Each count gets its own chain of copies, so the machine grows quickly with `max`. A `min` of 0
// includes the empty string.
Fst repeat(const Fst& part, int min, int max) {
  std::vector<Fst> options;
  for (int n = min; n <= max; ++n) {
    Fst f = accept("");
    for (int i = 0; i < n; ++i) ::fst::Concat(&f, part);
    options.push_back(f);
  }
  return unionOf(options);
}

// Encoding turns each input and output pair into one label, so an input with several outputs can
// be determinized like plain text. Decoding needs the same encoder, which holds the table of
// pairs.
void optimize(Fst& fst) {
  ::fst::RmEpsilon(&fst);
  ::fst::EncodeMapper<StdArc> encoder(::fst::kEncodeLabels, ::fst::ENCODE);
  ::fst::Encode(&fst, &encoder);
  Fst det;
  ::fst::Determinize(fst, &det);
  ::fst::Minimize(&det);
  ::fst::Decode(&det, encoder);
  fst = det;
}

// Walks from the start over arcs that read nothing, collecting their output and weight until an
// arc reads a byte. That arc is rebuilt from a new start and rejoins the copied states. For the
// single entry "H." to "平成", the arc reading "H" carries the first of six output bytes, and five
// arcs without input write the rest.
Fst inputFirst(const Fst& fst) {
  Fst out(fst);
  if (out.Start() == ::fst::kNoStateId) return out;
  const int start = out.AddState();
  struct Pending {
    int state;
    std::string written;
    float weight;
    int depth;
  };
  std::vector<Pending> stack{{fst.Start(), "", 0.0f, 0}};
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    // The depth counts every arc passed without reading, so a branch's leading text has to fit
    // within the limit.
    if (p.depth > 256) continue;  // an input-epsilon loop: leave it to the other paths
    const float finalWeight = fst.Final(p.state).Value();
    // This path ends without reading anything, so there is no byte to carry its output. It is
    // written by arcs without input from the new start.
    if (finalWeight != Weight::Zero().Value()) {
      const int end = addChain(out, start, 0, p.written);
      out.SetFinal(end, Weight(p.weight + finalWeight));
    }
    for (::fst::ArcIterator<Fst> it(fst, p.state); !it.Done(); it.Next()) {
      const StdArc& arc = it.Value();
      std::string written = p.written;
      if (arc.olabel != 0) written.push_back(static_cast<char>(arc.olabel));
      const float weight = p.weight + arc.weight.Value();
      if (arc.ilabel == 0) {
        stack.push_back({arc.nextstate, written, weight, p.depth + 1});
        continue;
      }
      int state = start;
      if (written.empty()) {
        out.AddArc(start, StdArc(arc.ilabel, 0, Weight(weight), arc.nextstate));
        continue;
      }
      int next = written.size() == 1 ? arc.nextstate : out.AddState();
      // The collected weight goes on this arc alone and the following ones are free, so the path's
      // cost stays the same.
      out.AddArc(state, StdArc(arc.ilabel, label(written[0]), Weight(weight), next));
      state = next;
      for (std::size_t i = 1; i < written.size(); ++i) {
        next = i + 1 == written.size() ? arc.nextstate : out.AddState();
        out.AddArc(state, StdArc(0, label(written[i]), Weight::One(), next));
        state = next;
      }
    }
  }
  // The old start may still be the target of a loop; `Connect` removes it only if nothing reaches
  // it any more.
  out.SetStart(start);
  ::fst::Connect(&out);
  return out;
}

void sortForLookup(Fst& fst) { ::fst::ArcSort(&fst, ::fst::ILabelCompare<StdArc>()); }

}  // namespace grammars
