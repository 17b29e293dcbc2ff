// The span search shared by both sentence pipelines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_processing/src/Pretoken.hpp"

namespace text_processing {

// Where a replacement sits against its neighbours: apart (after the span's own separator),
// joined to what comes before it (a closing mark), or joined to what comes after it (an
// opening bracket).
enum class Glue { none, previous, next };

// A cascade's answer for one span: the replacement as the parser returned it, the parser's
// priority, and how the replacement sits against its neighbours.
struct SpanCandidate {
  std::string text;
  std::uint8_t priority = 0;
  Glue glue = Glue::none;
};

// One span: its text and the tokens [begin, end) it is made of.
struct Span {
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Runs a cascade on one span; nothing when no parser answered.
using SpanCascade = std::function<std::optional<SpanCandidate>(const Span& span)>;

// How far the reading found at a position may run on past the span limit: the end of the
// longest span worth trying for it. An end within the limit tries nothing more.
using SpanReach = std::function<std::size_t(std::size_t begin, const SpanCandidate& found)>;

// From each position, tries every span (longest first, up to `limit` tokens), keeps the
// longest change, emits it and moves past it; a token no span changes is copied through.
// With `reach`, a found reading that could go on past the limit is tried on the longer
// spans too, and the longest one read by a parser of the same priority replaces it.
std::string searchSpans(const std::vector<Pretoken>& tokens, unsigned limit, const SpanCascade& cascade,
                        const SpanReach& reach = {});

}  // namespace text_processing
