// The text side of ReridaVOR: a text cut into chunks of at most a given number of
// SentencePiece tokens at sentence, clause and word boundaries (remembering which chunks
// continue a cut sentence), and one chunk normalized just before it is spoken. Pure
// functions over extended grapheme clusters; thread-safe. Never fail, never return an
// empty list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/tts/common/SentencePieceTokenizer.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"

namespace rivulet {

struct ReridaVorTextChunk {
  std::string text;  // as cut from the cleaned input, not yet normalized
  // The second or a later piece of one sentence too long for a chunk.
  bool isMidSentence = false;
  friend bool operator==(const ReridaVorTextChunk&, const ReridaVorTextChunk&) = default;
};

struct ReridaVorNormalizedText {
  std::string text;
  std::int64_t framesAfterEos = 1;  // frames kept after the end-of-speech step
};

namespace ReridaVorTextChunker {

std::vector<ReridaVorTextChunk> chunkTextWithMetadata(std::string_view text,
                                                      const SentencePieceTokenizer& tokenizer,
                                                      std::int64_t maxTokens, ReridaVorLanguage language);
std::vector<std::string> splitSentences(std::string_view text, ReridaVorLanguage language);
std::vector<std::string> splitOversizedSentence(const std::string& sentence,
                                                const SentencePieceTokenizer& tokenizer,
                                                std::int64_t maxTokens);
std::vector<std::string> splitAtClauseBoundaries(std::string_view text);
std::vector<std::string> splitAtWordBoundaries(const std::string& text,
                                               const SentencePieceTokenizer& tokenizer,
                                               std::int64_t maxTokens);
ReridaVorNormalizedText normalizeText(std::string_view text, bool isMidSentence, ReridaVorLanguage language);
// One second per word plus two, at 12.5 frames a second.
std::int64_t estimateMaxFrames(std::string_view text);

}  // namespace ReridaVorTextChunker

}  // namespace rivulet
