/*
 * Turns token timings into word timings in a single pass, and writes and reads a word as JSON
 * through one field table, so both directions use the same keys. The grouping holds one open word
 * with its start and end: a marked piece closes it and opens the next, an unmarked piece extends
 * it, and the last word is closed after the loop.
 */
#include "Rivulet/asr/result/WordTiming.hpp"

#include <tuple>

#include "Rivulet/core/JsonFields.hpp"
#include "Rivulet/core/TextTrim.hpp"

namespace rivulet {
namespace {

constexpr std::string_view kWordBoundary = "\u2581";

// The length in bytes of the word mark that opens `piece`, or 0.
std::size_t leadingMarkLength(const std::string& piece) {
  if (piece.starts_with(kWordBoundary)) return kWordBoundary.size();
  if (piece.starts_with(' ')) return 1;
  return 0;
}

constexpr std::tuple kFields{detail::field("word", &WordTiming::word),
                             detail::field("startTime", &WordTiming::startTime),
                             detail::field("endTime", &WordTiming::endTime)};

}  // namespace

void to_json(nlohmann::ordered_json& json, const WordTiming& timing) {
  detail::writeFields(json, timing, kFields);
}

void from_json(const nlohmann::ordered_json& json, WordTiming& timing) {
  detail::readFields(json, timing, kFields);
}

std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings) {
  std::vector<WordTiming> words;
  std::string current;
  double start = 0;
  double end = 0;
  auto emit = [&] {
    if (current.empty()) return;
    std::string word = detail::trimSpacesAndTabs(current);
    if (!word.empty()) words.push_back({std::move(word), start, end});
  };
  for (const TokenTiming& timing : tokenTimings) {
    const std::string& piece = timing.token;
    if (piece.empty() || piece == "<blank>" || piece == "<pad>") continue;
    const std::size_t mark = leadingMarkLength(piece);
    if (mark == 0 && !current.empty()) {
      current += piece;
      end = timing.endTime;
      continue;
    }
    emit();
    current = piece.substr(mark);
    start = timing.startTime;
    end = timing.endTime;
  }
  emit();
  return words;
}

}  // namespace rivulet
