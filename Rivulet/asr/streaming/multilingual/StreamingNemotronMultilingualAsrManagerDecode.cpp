// The multilingual recognizer's token search: the per-frame decode over the four model
// arrangements, speculative blank decoding over windows of K projected frames, and the
// bookkeeping of every emitted token.
#include <cfloat>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/BiasedChoice.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualStaging.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"

namespace rivulet {
namespace {

// Fetches a named output and turns its absence into ASRError(processingFailed) carrying the
// caller's text, so the message tells which model of which decode stage came up short.
platform::MultiArray required(const platform::FeatureProvider& output, const char* name,
                              const char* failure) {
  auto value = output.featureValue(name);
  if (!value) throw ASRError::processingFailed(failure);
  return *value;
}

// Returns a reference, either into the optional or to one default instance shared by the calls
// without options, so the optional passed in must outlive the use of the result.
const detail::PredictionOptions& orFresh(const std::optional<detail::PredictionOptions>& options) {
  static const detail::PredictionOptions fresh;
  return options ? *options : fresh;
}

// Class c of row `row` of batched logits [1, K, 1, C] (any rank, rows along the second
// dimension, classes along the last; 16- or 32-bit floats), read through the strides.
float rowValue(const platform::MultiArray& logits, std::int64_t row, std::int64_t c) {
  // The row stride need not equal the class count. With 100 classes stored densely, row 2, class 7
  // is at 2 * 100 + 7 = 207; with rows padded to 128 it is at 263.
  const std::int64_t offset = row * logits.strides()[1] + c * logits.strides().back();
  if (logits.dataType() == platform::MultiArrayDataType::float16)
    return logits.data<platform::Float16>()[offset].toFloat();
  return logits.data<float>()[offset];
}

// The best class of one row; ties go to the lowest class.
std::int64_t rowPick(const platform::MultiArray& logits, std::int64_t row, std::int64_t blank) {
  const std::int64_t classes = logits.shape().back();
  // Rows of adjacent 32-bit floats are scanned through a plain pointer, without working out an
  // offset per class. The strict comparison gives ties to the lowest class: 1.5, 3, 3 picks class
  // 1.
  if (logits.dataType() == platform::MultiArrayDataType::float32 && logits.strides().back() == 1) {
    const float* values = logits.data<float>() + row * logits.strides()[1];
    std::int64_t best = 0;
    for (std::int64_t c = 1; c < classes; ++c)
      if (values[c] > values[best]) best = c;
    return best;
  }
  // A row with nothing above the most negative float keeps the blank.
  std::int64_t best = blank;
  float bestValue = -FLT_MAX;
  for (std::int64_t c = 0; c < classes; ++c) {
    const float value = rowValue(logits, row, c);
    // A NaN compares false here, so it can never become the best class.
    if (value > bestValue) {
      bestValue = value;
      best = c;
    }
  }
  return best;
}

}  // namespace

// The rule of selectToken applied to one row of the batched logits.
std::int64_t StreamingNemotronMultilingualAsrManager::selectRowToken(const platform::MultiArray& logits,
                                                                     std::int64_t row) {
  // The plain choice is made first and stands when there is no bias or no candidate; otherwise the
  // candidates compete against it with logits read from the same row.
  const std::int64_t plain = rowPick(logits, row, config_.blankIdx);
  if (!vocabularyBias_) return plain;
  const std::vector<NemotronVocabularyBias::Candidate>& candidates = vocabularyBias_->candidates();
  if (candidates.empty()) return plain;
  const auto logitAt = [&logits, row](std::int64_t c) { return rowValue(logits, row, c); };
  const std::int64_t picked = detail::boostedPick(plain, logits.shape().back(), candidates, logitAt);
  // Traced only when the bias changed the outcome, with both logits as the model gave them.
  if (picked != plain) traceBiasFlip(plain, picked, logitAt(plain), logitAt(picked));
  return picked;
}

// Puts frame t of the encoder output, laid out as [1, channels, frames], into the reusable step
// input when its size matches the channel count, and otherwise makes a new array. A reused buffer
// is overwritten by the next staging, so a step must be finished with its frame before another is
// staged.
platform::MultiArray StreamingNemotronMultilingualAsrManager::stageEncoderStep(
    const platform::MultiArray& encoded, std::int64_t t) {
  if (encoderStepBuf_ && encoderStepBuf_->count() == encoded.shape()[1]) {
    detail::fillEncoderStep(*encoderStepBuf_, encoded, t);
    return *encoderStepBuf_;
  }
  return detail::extractEncoderStep(encoded, t);
}

// The counterpart for the projected output, whose axes are swapped: frames lie along the second
// dimension and the width along the third. The rank is tested first because shape()[2] exists only
// from rank 3 on.
platform::MultiArray StreamingNemotronMultilingualAsrManager::stageEncoderProjStep(
    const platform::MultiArray& proj, std::int64_t t) {
  if (encoderProjStepBuf_ && proj.rank() == 3 && encoderProjStepBuf_->count() == proj.shape()[2]) {
    detail::fillEncoderProjStep(*encoderProjStepBuf_, proj, t);
    return *encoderProjStepBuf_;
  }
  return detail::extractEncoderProjStep(proj, t);
}

// Builds the decoder's two token inputs. The token is written on every call, but a reused length
// buffer is passed on as it is, so it must already hold the 1 that a fresh one is filled with.
std::pair<platform::MultiArray, platform::MultiArray> StreamingNemotronMultilingualAsrManager::tokenInputs(
    std::int32_t token, bool preallocated) {
  platform::MultiArray input =
      preallocated && tokenInputBuf_ ? *tokenInputBuf_ : detail::int32Filled({1, 1}, 0);
  input.setValue(0, token);
  platform::MultiArray length = preallocated && tokenLenBuf_ ? *tokenLenBuf_ : detail::int32Filled({1}, 1);
  return {input, length};
}

// B3 when a projected frame is there; then B2, which gives no logits and so is passed over
// for B1 or the bare pair while a vocabulary bias needs them; the bare pair is the last resort.
StreamingNemotronMultilingualAsrManager::StepPath StreamingNemotronMultilingualAsrManager::chooseStepPath(
    bool hasProjectedFrame) const {
  // No check for a bias is needed on this path: B3 returns logits, which runStep hands to
  // selectToken.
  if (models_.decoderJointNoEncProj && hasProjectedFrame) return StepPath::b3;
  if (models_.decoderJointArgmax) {
    if (vocabularyBias_ && models_.decoderJoint) return StepPath::b1;
    if (vocabularyBias_ && models_.decoder && models_.joint) return StepPath::bare;
    // Also reached with a bias set when no model giving logits is loaded; the token then comes
    // straight from the model and the bias has no say in it.
    return StepPath::b2;
  }
  if (models_.decoderJoint) return StepPath::b1;
  if (models_.decoder && models_.joint) return StepPath::bare;
  throw ASRError::processingFailed(
      "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
}

// Runs one decoder step from the state's last token and returns the chosen token with the decoder
// state that follows it. The search state itself is left untouched: the caller adopts the result
// through emit, or drops it on a blank. `drain` selects the failure texts and, for the bare pair,
// prediction without the prepared options.
StreamingNemotronMultilingualAsrManager::StepResult StreamingNemotronMultilingualAsrManager::runStep(
    StepPath path, const platform::MultiArray& encoderStep,
    const std::optional<platform::MultiArray>& projectedStep, const SearchState& state, bool drain,
    bool preallocated) {
  auto [token, length] = tokenInputs(state.lastToken, preallocated);
  platform::FeatureDictionary inputs{
      {"token", token}, {"token_length", length}, {"h_in", state.h}, {"c_in", state.c}};
  // Shared by the three fused paths, which differ in model, frame input and result name. It moves
  // `inputs` away, so it can run once per step.
  const auto fused = [&](platform::Model& model, const std::optional<detail::PredictionOptions>& options,
                         const char* input, const platform::MultiArray& frame, const char* result,
                         const char* failure) QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    inputs.emplace(input, frame);
    const auto out =
        detail::predict(model, platform::DictionaryFeatureProvider(std::move(inputs)), orFresh(options));
    const platform::MultiArray chosen = required(out, result, failure);
    StepResult step{0, required(out, "h_out", failure), required(out, "c_out", failure)};
    // The arg-max model has already chosen and gives an id; the others give logits, and
    // selectToken applies the vocabulary bias to them.
    step.token = std::string_view(result) == "token_id" ? static_cast<std::int64_t>(chosen.value(0))
                                                        : selectToken(chosen);
    return step;
  };
  switch (path) {
    case StepPath::b3:
      return fused(*models_.decoderJointNoEncProj, options_.decoderJointNoEncProj, "encoder_proj",
                   *projectedStep, "logits",
                   drain ? "Drain B3+B1 failed" : "B3+B1 fused decoder_joint_noencproj failed");
    case StepPath::b2:
      return fused(*models_.decoderJointArgmax, options_.decoderJointArgmax, "encoder", encoderStep,
                   "token_id", drain ? "Drain B2 failed" : "Triple-fused decoder_joint_argmax failed");
    case StepPath::b1:
      return fused(*models_.decoderJoint, options_.decoderJoint, "encoder", encoderStep, "logits",
                   drain ? "Drain B1 failed" : "Fused decoder_joint failed");
    case StepPath::bare:
      break;
  }
  // The bare pair takes two predictions: the decoder sees the token and state without any audio,
  // and the joint then combines its output with the encoder frame.
  const char* decoderFailure = drain ? "Drain decoder failed" : "Decoder failed";
  const auto decoded =
      detail::predict(*models_.decoder, platform::DictionaryFeatureProvider(std::move(inputs)),
                      drain ? orFresh(std::nullopt) : orFresh(options_.decoder));
  const platform::MultiArray decoderOut = required(decoded, "decoder_out", decoderFailure);
  StepResult step{0, required(decoded, "h_out", decoderFailure), required(decoded, "c_out", decoderFailure)};
  const auto joined =
      detail::predict(*models_.joint,
                      platform::DictionaryFeatureProvider(
                          {{"encoder", encoderStep}, {"decoder", detail::sliceDecoderOutput(decoderOut)}}),
                      drain ? orFresh(std::nullopt) : orFresh(options_.joint));
  step.token = selectToken(required(joined, "logits", drain ? "Drain joint failed" : "Joint failed"));
  return step;
}

// Frame t: steps until the blank or the tenth token; a blank keeps the decoder state.
void StreamingNemotronMultilingualAsrManager::decodeFrame(
    const platform::MultiArray& encoded, const std::optional<platform::MultiArray>& encoderProj,
    std::int64_t t, SearchState& state) {
  // The frame is staged once for all its steps, since only the token and decoder state change
  // between them. A frame that yields two tokens takes three steps, the third giving the blank.
  const platform::MultiArray encoderStep = stageEncoderStep(encoded, t);
  std::optional<platform::MultiArray> projectedStep;
  // Staged only when B3 can use it; chooseStepPath takes its presence as the sign that B3 may run.
  if (encoderProj && models_.decoderJointNoEncProj) projectedStep = stageEncoderProjStep(*encoderProj, t);
  const bool preallocated = !detail::tokenPreallocationDisabled();
  for (int symbols = 0; symbols < kMaxSymbolsPerFrame; ++symbols) {
    StepResult step = runStep(chooseStepPath(projectedStep.has_value()), encoderStep, projectedStep, state,
                              false, preallocated);
    if (step.token == config_.blankIdx) return;
    // Adopting h and c here makes the next step continue from this token. After a tenth token the
    // loop ends without a blank, and the next frame goes on from the state reached.
    emit(step.token, t, std::move(step.h), std::move(step.c), state);
  }
}

// Records a non-blank token and moves the search on. The last token and h and c must change
// together, because the next decoder step takes all three as one history. The token also goes
// straight into the session, which is why a rescue pass has to cut its own tokens out again
// afterwards.
void StreamingNemotronMultilingualAsrManager::emit(std::int64_t token, std::int64_t frameInChunk,
                                                   platform::MultiArray h, platform::MultiArray c,
                                                   SearchState& state) {
  state.newTokens.push_back(token);
  session_.tokenIds.push_back(token);
  appendTokenTiming(token, frameInChunk);
  state.lastToken = static_cast<std::int32_t>(token);
  state.h = std::move(h);
  state.c = std::move(c);
  // The first language tag settles the detected language; later tags do not replace it while it is
  // set.
  if (config_.langTagTokenIds.count(token) && !firstDetectedLanguage_) {
    const std::int64_t ids[] = {token};
    firstDetectedLanguage_ = tokenizer_->decode(ids).detectedLanguage;
  }
}

void StreamingNemotronMultilingualAsrManager::appendTokenTiming(std::int64_t tokenId,
                                                                std::int64_t frameInChunk) {
  // Tags included, so that the bias's tail follows the transcript.
  if (vocabularyBias_) vocabularyBias_->observe(tokenId);
  if (config_.langTagTokenIds.count(tokenId)) return;  // language tags carry no time
  // An id without a raw token is passed on with empty text rather than skipped: rescueDecode finds
  // a token's place by counting one timing for each id that is not a language tag.
  session_.addTiming(tokenId, tokenizer_->rawToken(tokenId).value_or(""), frameInChunk);
}

// Windows of K frames are tested for blank with one decoder and one batched joint
// prediction; at the first frame with a token the fused models take over (the drain), and
// the next window starts after it.
void StreamingNemotronMultilingualAsrManager::runSpeculativeBlankDecode(
    const platform::MultiArray& encoded, const platform::MultiArray& encoderProj, SearchState& state) {
  // Needs the bare decoder and the batched joint loaded, as both are dereferenced unchecked. With
  // K = 8 and 14 frames, a token at frame 3 of the first window moves the next window to frames 4
  // to 11; if those are blank, the last window holds frames 12 and 13.
  const std::int64_t k = jointNoEncProjBatchedK_;
  // The input has exactly K rows, so it is made again when K differs from the buffer's.
  if (!encProjBatchReusable_ || encProjBatchReusable_->shape()[1] != k)
    encProjBatchReusable_ =
        platform::MultiArray({1, k, kProjectionWidth}, platform::MultiArrayDataType::float32);
  const std::int64_t frames = encoded.shape()[2];
  if (frames < 1) return;
  platform::MultiArray& batch = *encProjBatchReusable_;
  float* rows = batch.data<float>();
  // The decoder's answer depends only on the token and state, which an all-blank window
  // leaves as they were.
  std::optional<StepResult> window;
  for (std::int64_t t = 0; t < frames;) {
    const std::int64_t width = std::min(frames - t, k);
    if (!window) {
      auto [token, length] = tokenInputs(state.lastToken, true);
      const auto out = detail::predict(
          *models_.decoder,
          platform::DictionaryFeatureProvider(
              {{"token", token}, {"token_length", length}, {"h_in", state.h}, {"c_in", state.c}}),
          orFresh(options_.decoder));
      const platform::MultiArray decoderOut = required(out, "decoder_out", "Speculative decoder failed");
      window = StepResult{0, required(out, "h_out", "Speculative decoder failed"),
                          required(out, "c_out", "Speculative decoder failed")};
      // A placeholder: the token comes from the joint's rows, and the window keeps only the
      // decoder state to adopt on a hit.
      window->token = -1;
      // Kept along with the window, so consecutive all-blank windows cost one joint prediction
      // each and no decoder run.
      decoderSlice_ = detail::sliceDecoderOutput(decoderOut);
    }
    const auto& strides = encoderProj.strides();
    const bool dense = encoderProj.dataType() == platform::MultiArrayDataType::float32;
    // The projection is copied row by row through its strides, as it may not be dense. Rows past
    // the last frame are zeroed, which also clears what an earlier window left there.
    for (std::int64_t i = 0; i < k; ++i)
      for (std::int64_t j = 0; j < kProjectionWidth; ++j)
        rows[i * kProjectionWidth + j] =
            i >= width ? 0.0f
            : dense    ? encoderProj.data<float>()[(t + i) * strides[1] + j * strides[2]]
                       : static_cast<float>(encoderProj.value({0, t + i, j}));
    const auto joined = detail::predict(
        *models_.jointNoEncProjBatched,
        platform::DictionaryFeatureProvider({{"encoder_proj", batch}, {"decoder", *decoderSlice_}}),
        orFresh(options_.jointNoEncProjBatched));
    const platform::MultiArray logits =
        required(joined, "logits", "Speculative joint_noencproj_batched failed");
    std::int64_t hit = -1, pick = config_.blankIdx;
    // Padding rows are not looked at. The scan stops at the first token because the rows after it
    // were scored with a decoder output that this token makes out of date; the blanks before it
    // changed nothing, so their result stands.
    for (std::int64_t i = 0; i < width && hit < 0; ++i) {
      pick = selectRowToken(logits, i);
      if (pick != config_.blankIdx) hit = i;
    }
    ++counters_.specWindowsTotal;
    if (hit < 0) {
      ++counters_.specWindowsAllBlank;
      t += width;
      continue;
    }
    ++counters_.specWindowsHitNonBlank;
    const std::int64_t frame = t + hit;
    // The state adopted is the one the decoder returned for the previous token, the same run whose
    // output scored this row. The window is dropped next, since the new token calls for a new
    // decoder run.
    emit(pick, frame, window->h, window->c, state);
    window.reset();
    drainFrame(encoded, encoderProj, frame, state);
    // The drain has dealt with the hit frame, so the search resumes one past it. Frames behind the
    // hit are scored again in the next window.
    t = frame + 1;
  }
}

// The rest of a hit frame: up to nine more tokens from the step models.
void StreamingNemotronMultilingualAsrManager::drainFrame(const platform::MultiArray& encoded,
                                                         const platform::MultiArray& encoderProj,
                                                         std::int64_t f, SearchState& state) {
  // emit must have run for the hit token before this, since the steps start from the state it
  // left.
  const platform::MultiArray encoderStep = stageEncoderStep(encoded, f);
  std::optional<platform::MultiArray> projectedStep;
  if (models_.decoderJointNoEncProj) projectedStep = stageEncoderProjStep(encoderProj, f);
  // One less than the limit because the hit token counts too, which keeps a frame to the same ten
  // tokens as in decodeFrame.
  for (int drained = 0; drained < kMaxSymbolsPerFrame - 1; ++drained) {
    StepResult step =
        runStep(chooseStepPath(projectedStep.has_value()), encoderStep, projectedStep, state, true, true);
    if (step.token == config_.blankIdx) return;
    emit(step.token, f, std::move(step.h), std::move(step.c), state);
  }
}

}  // namespace rivulet
