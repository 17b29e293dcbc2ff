/*
 * Works on scores before a token is picked and on ids after they are picked. The two score
 * functions edit the caller's vector in place and skip history ids that do not index it. Text
 * conversion looks up each id's piece, gathers byte pieces until an ordinary piece or the end
 * arrives, then cleans up the joined text once. Stream joining only prepares its arguments for
 * TokenStreamMerge.
 */
#include "Rivulet/asr/cohere/CohereTokenProcessing.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "Rivulet/asr/TokenStreamMerge.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::CohereTokenProcessing {
namespace {

bool inRange(std::int64_t id, const std::vector<float>& scores) {
  return id >= 0 && id < static_cast<std::int64_t>(scores.size());
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void applyRepetitionPenalty(std::vector<float>& scores, const std::vector<std::int64_t>& history,
                            float penalty) {
  if (penalty == 1.0f || history.empty()) return;
  // The set makes a repeated id count once: history 7, 7, 7 with penalty 2 turns a score of 3.0
  // into 1.5, not 0.375.
  std::set<std::int64_t> ids;
  for (const std::int64_t id : history)
    if (inRange(id, scores)) ids.insert(id);
  for (const std::int64_t id : ids) {
    float& score = scores[static_cast<std::size_t>(id)];
    // For a penalty above 1 both branches lower the score: with 2, 3.0 becomes 1.5 and -3.0
    // becomes -6.0. Dividing a negative score would raise it.
    score = score >= 0.0f ? score / penalty : score * penalty;
  }
}

void applyNoRepeatNgram(std::vector<float>& scores, const std::vector<std::int64_t>& history, int n) {
  if (n < 1 || history.size() + 1 < static_cast<std::size_t>(n)) return;
  std::vector<std::int64_t> banned;
  if (n == 1) {
    banned = history;
  } else if (history.size() >= static_cast<std::size_t>(n)) {
    const std::size_t context = static_cast<std::size_t>(n - 1);
    const auto prefix = history.end() - static_cast<std::ptrdiff_t>(context);
    // With n = 3 and history 5 6 9 5 6, the prefix is 5 6; it matches at i = 0, so 9 is banned.
    // The bound stops before the prefix would match itself, where no following id exists.
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= history.size(); ++i) {
      const auto start = history.begin() + static_cast<std::ptrdiff_t>(i);
      if (std::equal(start, start + static_cast<std::ptrdiff_t>(context), prefix))
        banned.push_back(history[i + context]);
    }
  }
  for (const std::int64_t id : banned)
    if (inRange(id, scores)) scores[static_cast<std::size_t>(id)] = kBannedScore;
}

std::optional<std::uint8_t> parseByteFallback(std::string_view piece) {
  if (piece.size() != 6 || !piece.starts_with("<0x") || piece.back() != '>') return std::nullopt;
  const int high = hexDigit(piece[3]);
  const int low = hexDigit(piece[4]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

std::string convertTokensToText(const std::vector<std::int64_t>& tokens, const Vocabulary& vocabulary) {
  std::string text;
  std::string bytes;
  const auto flush = [&] {
    if (bytes.empty()) return;
    text += platform::unicode::encodeUtf8(platform::unicode::decodeUtf8(bytes));
    bytes.clear();
  };
  for (const std::int64_t id : tokens) {
    if (id <= 4) continue;
    const auto entry = vocabulary.find(id);
    // Skipped ids do not flush, so byte pieces on either side of one still decode as a single run.
    if (entry == vocabulary.end() || entry->second.empty() || entry->second.starts_with("<|")) continue;
    if (const auto byte = parseByteFallback(entry->second)) {
      bytes.push_back(static_cast<char>(*byte));
      continue;
    }
    // Pending bytes go out first to keep the token order.
    flush();
    text += entry->second;
  }
  flush();
  // Boundaries become spaces before trimming, so one at the very start leaves no leading space.
  return detail::trimSpacesAndTabs(detail::replaceWordBoundary(text, " "));
}

std::vector<std::int64_t> mergeTokenStreams(const std::vector<std::int64_t>& prefix,
                                            const std::vector<std::int64_t>& suffix, int windowTokens,
                                            int minMatch) {
  // Clamped before the cast, since a negative int would wrap to a huge size_t.
  return TokenStreamMerge::merge(prefix, suffix, static_cast<std::size_t>(std::max(windowTokens, 0)),
                                 static_cast<std::size_t>(std::max(minMatch, 0)));
}

}  // namespace rivulet::CohereTokenProcessing
