// The multilingual recognizer's custom vocabulary: installing the terms, building the bias
// from them with the tokenizer's pieces, loading a step model that gives logits when the
// folder's fused arg-max model gives none, and the boosted token choice with its trace.
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/BiasedChoice.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// The warning in rebuildVocabularyBias spells out 4.5 and 6.0 as text, so a change to either
// constant has to be made there as well.
constexpr float kDefaultBoost = 4.5f;
constexpr float kWeightCeiling = 6.0f;

}  // namespace

// Replaces the whole list rather than adding to it; an empty list turns biasing off.
void StreamingNemotronMultilingualAsrManager::setCustomVocabulary(std::vector<CustomVocabularyTerm> terms) {
  platform::MutexLock lock(mutex_);
  vocabularyTerms_ = std::move(terms);
  rebuildVocabularyBias();
}

// Called with the mutex held. Without a tokenizer the bias is dropped but the terms stay stored,
// so a later rebuild can still use them.
void StreamingNemotronMultilingualAsrManager::rebuildVocabularyBias() {
  if (vocabularyTerms_.empty() || !tokenizer_) {
    vocabularyBias_.reset();
    return;
  }
  // True only when the arg-max model is the sole way to step: no decoderJointNoEncProj, no
  // decoderJoint and no decoder and joint pair. Biasing adds to logits, and an arg-max result has
  // none to add to.
  const bool onlyArgmax = !models_.decoderJointNoEncProj && models_.decoderJointArgmax &&
                          !models_.decoderJoint && !(models_.decoder && models_.joint);
  if (onlyArgmax) {
    loadLogitsStepDecoderForVocabulary();
    // The loader returns nothing, so success shows only in models_.decoderJoint being set.
    if (!models_.decoderJoint) {
      vocabularyBias_.reset();
      logger_.error(
          "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
          "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
          "decoder_joint_noencproj or decoder_joint asset to enable it.");
      return;
    }
  }
  // This count feeds the warning only; the terms go on to make() unchanged. A weight of exactly
  // 6.0 isn't counted.
  const auto heavy = std::count_if(
      vocabularyTerms_.begin(), vocabularyTerms_.end(),
      [](const CustomVocabularyTerm& term) { return term.weight && *term.weight > kWeightCeiling; });
  if (heavy > 0)
    logger_.warning("Custom vocabulary: " + std::to_string(heavy) +
                    " term(s) with weight > 6.0 use the 4.5 default instead (a weight that large is a CTC "
                    "rescoring value, not a per-token logit bonus)");
  // Ids from vocabSize on (the blank among them) are no text.
  std::unordered_map<std::int64_t, std::string> pieces;
  // Ids for which the tokenizer has no piece are left out of the map.
  for (std::int64_t id = 0; id < config_.vocabSize; ++id)
    if (std::optional<std::string> piece = tokenizer_->rawToken(id)) pieces.emplace(id, std::move(*piece));
  vocabularyBias_ = NemotronVocabularyBias::make(vocabularyTerms_, pieces, kDefaultBoost);
  if (!vocabularyBias_)
    logger_.warning("Custom vocabulary: no usable terms after length/weight guards");
  else if (!models_.decoderJointNoEncProj && models_.decoderJointArgmax)
    logger_.info(
        "Custom vocabulary active: preferring the logits-producing step decoder over the fused-argmax "
        "(decoder_joint_argmax) asset so emissions can be biased");
}

// The folder's loading takes only the first fused step model it finds, so a folder that also
// ships "decoder_joint" beside the arg-max one gets it here when biasing needs logits.
void StreamingNemotronMultilingualAsrManager::loadLogitsStepDecoderForVocabulary() {
  if (models_.decoderJoint || !modelDirectory_) return;
  const fs::path& folder = *modelDirectory_;
  std::error_code error;
  // The error_code overload doesn't throw, so a folder that can't be examined counts as having no
  // such model.
  if (!fs::exists(folder / "decoder_joint.mlmodelc", error) &&
      !fs::exists(folder / "decoder_joint.mlpackage", error))
    return;
  // A failed load is logged and not passed on. The pointer is assigned only after the loader
  // returns, so it stays empty and the caller disables biasing.
  try {
    const fs::path location =
        locateModelBundle(folder, "decoder_joint.mlmodelc", "decoder_joint.mlpackage", logger_);
    models_.decoderJoint = modelLoader_(location, mlConfiguration_);
  } catch (const std::exception& failure) {
    logger_.warning("Custom vocabulary: failed to load decoder_joint from " + folder.string() + ": " +
                    failure.what());
    return;
  }
  logger_.info(
      "Loaded decoder_joint for custom vocabulary \xE2\x80\x94 the fused-argmax (B2) path exposes no logits, "
      "so "
      "biased decoding uses B1");
}

// Finds the plain arg-max first, then lets the boosted candidates compete with it; without a bias
// or candidates the plain pick stands.
std::int64_t StreamingNemotronMultilingualAsrManager::selectToken(const platform::MultiArray& logits) {
  const std::int64_t plain = detail::argMax(logits);
  if (!vocabularyBias_) return plain;
  const std::vector<NemotronVocabularyBias::Candidate>& candidates = vocabularyBias_->candidates();
  if (candidates.empty()) return plain;
  // An id can index the buffer directly only when the logits are contiguous float32; other arrays
  // are read element by element through value().
  const bool dense = logits.dataType() == platform::MultiArrayDataType::float32 && logits.isContiguous();
  const auto logitAt = [&logits, dense](std::int64_t id) {
    return dense ? logits.data<float>()[id] : static_cast<float>(logits.value(id));
  };
  // With a boost of 4.5, a candidate at 6.0 scores 10.5 and beats a plain pick at 10.0, while one
  // at 5.5 only ties and loses.
  const std::int64_t picked = detail::boostedPick(plain, logits.count(), candidates, logitAt);
  // The trace gets raw logits without the boost, so the picked token usually shows the lower
  // number.
  if (picked != plain) traceBiasFlip(plain, picked, logitAt(plain), logitAt(picked));
  return picked;
}

void StreamingNemotronMultilingualAsrManager::traceBiasFlip(std::int64_t plain, std::int64_t picked,
                                                            float plainLogit, float pickedLogit) const {
  // Tested first so that no text is looked up or built while the log is off.
  if (!nemotronBiasLogEnabled()) return;
  const auto piece = [this](std::int64_t id) QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    return tokenizer_ ? tokenizer_->rawToken(id).value_or("?") : std::string("?");
  };
  // The blank has no piece of its own in the vocabulary, so it gets a fixed name.
  const std::string plainText = plain == config_.blankIdx ? "<blank>" : piece(plain);
  const std::string line = detail::biasFlipLine(plainText, plainLogit, piece(picked), pickedLogit);
  std::fputs(line.c_str(), stderr);
}

}  // namespace rivulet
