// The ids the Canary decoder starts from and the one it stops at. The converter notes them in
// the decoder's model.json as the checkpoint's tokenizer numbers them; a set converted before
// it did carries none and gets canary-1b-v2's own numbering. Immutable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rivulet {

struct CanaryPrompt {
  std::vector<std::int32_t> ids;
  std::int32_t endId = 0;

  // English transcription with punctuation and capitals, in canary-1b-v2's numbering.
  static CanaryPrompt standard();
  // The ids a decoder's metadata notes, or `standard()` when it notes neither. Throws
  // ASRError(processingFailed) when only one is noted, or a value is not ids (whole numbers
  // from 0, the prompt at least one).
  static CanaryPrompt fromMetadata(const std::map<std::string, std::string>& metadata);
};

}  // namespace rivulet
