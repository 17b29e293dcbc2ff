// Stitching the token lists of neighbouring chunks into one stream, and the vocabulary
// tables the stitching relies on: where a list may be cut without splitting a word, and
// which pieces are case variants of each other. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"

namespace rivulet {

// Ids where a token list may be cut and joined without splitting a word.
using SpliceSafeIds = std::unordered_set<std::int64_t>;
// Token id to the canonical id of its case variants.
using CaseVariantIds = std::unordered_map<std::int64_t, std::int64_t>;

// Stitches two neighbouring chunk lists at their overlap (`overlapSeconds` of audio both
// decoded): a matched run (or a common subsequence) of equal tokens within half the
// overlap in time, else a cut at the midpoint of the overlap, moved to splice-safe tokens
// when the set is given. Case variants count as equal through a non-empty map. Lists that
// do not overlap in time are joined, less the pieces a right list that begins inside a
// word (with a piece that is not splice-safe, or one of `punctuationTokenIds`) repeats of
// the left list's end.
std::vector<FrameToken> mergeChunks(const std::vector<FrameToken>& left, const std::vector<FrameToken>& right,
                                    double overlapSeconds,
                                    const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                    const std::optional<CaseVariantIds>& caseVariantIds,
                                    const std::optional<SpliceSafeIds>& punctuationTokenIds = std::nullopt);
// mergeChunks folded over the chunks in order, the running result on the left.
std::vector<FrameToken> mergeInOrder(const std::vector<std::vector<FrameToken>>& chunks,
                                     double overlapSeconds,
                                     const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                     const std::optional<CaseVariantIds>& caseVariantIds,
                                     const std::optional<SpliceSafeIds>& punctuationTokenIds = std::nullopt);

// Each timestamp raised to at least the one before it.
std::vector<FrameToken> enforceMonotonicTimestamps(std::vector<FrameToken> tokens);
// Stable: tokens of equal timestamps keep their order.
void sortByTimestamp(std::vector<FrameToken>& tokens);

// Ids of word-initial pieces and of pieces made only of punctuation or symbols; none for
// an empty vocabulary (an empty set when no piece qualifies).
std::optional<SpliceSafeIds> spliceSafeTokenIds(const Vocabulary& vocabulary);
bool isSpliceSafePiece(std::string_view piece);
// Ids of pieces made only of punctuation or symbols; none for an empty vocabulary.
std::optional<SpliceSafeIds> punctuationTokenIds(const Vocabulary& vocabulary);
// Ids whose pieces are equal after lower-casing, mapped to the group's lower-case id
// (else its smallest id); none when the vocabulary has no case variants.
std::optional<CaseVariantIds> caseVariantCanonicalIds(const Vocabulary& vocabulary);

}  // namespace rivulet
