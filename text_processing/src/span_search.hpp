// The span search shared by both sentence pipelines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_processing/src/pretokenize.hpp"

namespace text_processing {

// A cascade's answer for one span: the replacement as the parser returned it, and the
// parser's priority.
struct SpanCandidate {
  std::string text;
  std::uint8_t priority = 0;
};

// Runs a cascade on one span text; nothing when no parser answered.
using SpanCascade = std::function<std::optional<SpanCandidate>(std::string_view span_text)>;

// From each position, tries every span (longest first, up to `limit` tokens), keeps the
// longest change (higher priority on a tie), emits it and moves past it; a token no span
// changes is copied through.
std::string search_spans(const std::vector<Pretoken>& tokens, unsigned limit, const SpanCascade& cascade);

}  // namespace text_processing
