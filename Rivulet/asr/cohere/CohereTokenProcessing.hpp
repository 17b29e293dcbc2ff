// The pure token steps of the Cohere decoder: the repetition penalty and the no-repeat
// n-gram ban on a score vector, byte-fallback pieces, text from token ids, and the join of
// two overlapping token streams. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"

namespace rivulet::CohereTokenProcessing {

inline constexpr float kBannedScore = -1e9f;

// Each distinct history id inside the scores divides a score of 0 or more by `penalty` and
// multiplies a negative one by it. Nothing changes for a penalty of exactly 1.
void applyRepetitionPenalty(std::vector<float>& scores, const std::vector<std::int64_t>& history,
                            float penalty);

// Bans (kBannedScore) every id that followed an earlier occurrence of the history's last
// n - 1 ids; with n = 1 every id of the history. Nothing for n below 1.
void applyNoRepeatNgram(std::vector<float>& scores, const std::vector<std::int64_t>& history, int n);

// The byte of a piece "<0xHH>" (hexadecimal, either case); nullopt for any other piece.
std::optional<std::uint8_t> parseByteFallback(std::string_view piece);

// Pieces joined, special ids (4 and below), unknown ids, empty and "<|" pieces skipped, runs
// of byte pieces decoded as UTF-8 (invalid sequences as U+FFFD), U+2581 as a space, spaces
// and tabs trimmed from both ends.
std::string convertTokensToText(const std::vector<std::int64_t>& tokens, const Vocabulary& vocabulary);

// `prefix` followed by `suffix` without the head of `suffix` up to the end of the longest
// run it shares with the tail of `prefix` (window of `windowTokens` ids on each side), when
// that run holds at least `minMatch` ids; else the plain concatenation. A negative window
// counts as 0.
std::vector<std::int64_t> mergeTokenStreams(const std::vector<std::int64_t>& prefix,
                                            const std::vector<std::int64_t>& suffix, int windowTokens,
                                            int minMatch);

}  // namespace rivulet::CohereTokenProcessing
