// Conditioning the language model's caches on a voice and a chunk's text before its first
// frame: one token per cond_step prediction, or batches of up to 256 tokens per
// cond_prefill prediction. Stateless; predictions run one after another in token order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorKVCache.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::ReridaVorPrefill {

inline constexpr std::int64_t kBatchTokens = 256;

// Writes `tokenCount` tokens of `flatConditioning` (1024 floats each; a short tail stays
// zero) in batches of 256 with "valid_len" telling how many are real.
void runCondPrefill(std::span<const float> flatConditioning, std::int64_t tokenCount,
                    ReridaVorKVCacheState& state, platform::Model& model, const ReridaVorLayerKeys& keys);

// One token through the cond_step model.
void runCondStep(std::span<const float> source, std::size_t offset, ReridaVorKVCacheState& state,
                 platform::Model& model, const ReridaVorLayerKeys& keys);

struct Models {
  platform::Model& condStep;
  const ReridaVorLayerKeys& condStepKeys;
  platform::Model& condPrefill;
  const std::optional<ReridaVorLayerKeys>& condPrefillKeys;
  bool useFastPrefill = false;
};

// A fresh state for one chunk: the voice (snapshot, or BOS-before-voice and the prompt
// frames), then the text embeddings. Throws ReridaVORError::processingFailed for a voice
// that does not fit or a missing constant; model errors pass through.
ReridaVorKVCacheState prefill(const ReridaVorVoiceData& voice,
                              const std::vector<std::vector<float>>& textEmbeddings,
                              const std::optional<std::vector<float>>& bosBeforeVoice, const Models& models);

// The voice part alone (no text), as a session conditions once and clones per chunk.
ReridaVorKVCacheState prefillVoice(const ReridaVorVoiceData& voice,
                                   const std::optional<std::vector<float>>& bosBeforeVoice,
                                   const Models& models);
// Appends text tokens to a state already holding the voice.
void prefillText(ReridaVorKVCacheState& state, const std::vector<std::vector<float>>& textEmbeddings,
                 const Models& models);

}  // namespace rivulet::ReridaVorPrefill
