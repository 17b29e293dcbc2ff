// The small kit the grammars are written with: literal strings, rewrites, string maps,
// unions, concatenation, optional parts, closures, weights. Every function returns a new
// transducer over UTF-8 bytes (label = byte value, 0 = epsilon) and leaves its arguments
// alone, so a grammar reads like the text it describes.
#pragma once

#include <fst/vector-fst.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grammars {

using Fst = ::fst::StdVectorFst;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Accepts exactly `text` and writes it.
Fst accept(std::string_view text);
// Reads `from`, writes `to`.
Fst cross(std::string_view from, std::string_view to);
// Reads nothing, writes `text`.
Fst insert(std::string_view text);
// Reads `text`, writes nothing.
Fst drop(std::string_view text);
// Reads any one of the given entries and writes its paired text (a trie, then minimized).
Fst stringMap(const Pairs& pairs);
// Accepts any one of the given strings.
Fst acceptAny(const std::vector<std::string>& texts);
// Accepts what the acceptor `accepted` accepts, but none of `except`.
Fst without(const Fst& accepted, const std::vector<std::string>& except);
// Accepts one byte from `bytes`.
Fst anyByteOf(std::string_view bytes);
// Accepts one whole UTF-8 character that is not ASCII white space and not in `except`
// (ASCII only).
Fst anyCharExcept(std::string_view except);
// Accepts one ASCII digit.
Fst digit();
// The numbers 1 to `last`, written with or without a leading zero, each written as `spoken`
// reads it.
Fst smallNumbers(int last, const std::function<std::string(int)>& spoken);
// `n` (0 to 99) in two digits: "07".
std::string twoDigits(int n);
// The full-width digits, letters and marks (U+FF01 to U+FF5E), each with the ASCII character
// it stands for: "１" and "1", "ｋ" and "k", "／" and "/".
Pairs fullWidthForms();

Fst unionOf(std::initializer_list<Fst> parts);
Fst unionOf(const std::vector<Fst>& parts);
Fst concat(std::initializer_list<Fst> parts);
Fst optional(const Fst& part);
// Appends `part` to `to` in place.
void append(Fst& to, const Fst& part);
Fst star(const Fst& part);
Fst plus(const Fst& part);
// `part` with `weight` added to every path (lower wins).
Fst weighted(const Fst& part, float weight);
// Runs `first`, then `second` on its output.
Fst compose(const Fst& first, const Fst& second);
// `part` repeated between `min` and `max` times.
Fst repeat(const Fst& part, int min, int max);

// Shrinks an acyclic piece: epsilon removal, determinization and minimization with input
// and output labels paired, so the paths and their outputs stay as they were.
void optimize(Fst& fst);
// The same paths, but whatever `fst` writes before reading its first byte is written on that
// byte's arc instead. A composition then tries a branch only once its first byte matches,
// instead of walking every branch's leading tag text at every position.
Fst inputFirst(const Fst& fst);
// Sorts every state's arcs by input label, as the engine's composition expects.
void sortForLookup(Fst& fst);

}  // namespace grammars
