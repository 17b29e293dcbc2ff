// The tables of a language pack the synthesis needs beside its models. Immutable once
// built; thread-safe to read.
#pragma once

#include <optional>
#include <vector>

#include "Rivulet/tts/common/SentencePieceTokenizer.hpp"

namespace rivulet {

struct ReridaVorConstantsBundle {
  std::vector<float> bosEmbedding;    // 32 values
  std::vector<float> textEmbedTable;  // rows of 1024 values; row i embeds token i
  SentencePieceTokenizer tokenizer;
  std::optional<std::vector<float>> bosBeforeVoice;  // 1024 values, needed by cloned voices

  std::size_t textEmbedRows() const { return textEmbedTable.size() / 1024; }
};

}  // namespace rivulet
