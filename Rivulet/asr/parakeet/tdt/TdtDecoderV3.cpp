/*
 * Walks one window of encoder frames greedily. decodeWithTimings picks the start frame and builds
 * a DecodingCall, which owns the reusable buffers and is run once. Each step prepares the decoder
 * input, runs the joint on a frame, and either moves on after a blank or emits the token and feeds
 * it back. next_ carries the position from the main loop into the end flush and into the time jump
 * left for the next window. The hypothesis holds a working copy of the caller's state that starts
 * out sharing its arrays, and finalise writes the outcome back.
 */
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/tdt/EncoderFrameView.hpp"
#include "Rivulet/asr/parakeet/tdt/ReusableJointInputProvider.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDurationMapping.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtLanguageRules.hpp"
#include "Rivulet/asr/parakeet/tdt/detail/Probability.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

bool isPunctuation(std::int64_t token) {
  return std::find(ASRConstants::punctuationTokens.begin(), ASRConstants::punctuationTokens.end(), token) !=
         ASRConstants::punctuationTokens.end();
}

TdtHypothesis emptyHypothesis(const TdtDecoderState& state) {
  TdtHypothesis hypothesis;
  hypothesis.decState = state;
  return hypothesis;
}

MultiArray extractDecoderOutput(const platform::FeatureProvider& output) {
  std::optional<MultiArray> decoder = output.featureValue(ParakeetFeatureNames::decoder);
  if (!decoder) throw ASRError::processingFailed("Invalid decoder output");
  return *decoder;
}

// One decoding call: its buffers, its position bookkeeping and the hypothesis it builds.
class DecodingCall {
 public:
  // Members initialise in declaration order, so encoderStep_ and decoderStep_ exist before
  // jointInput_ and jointBuffers_ are built over them; keep that order. The models, view, state,
  // window and stop token are held by reference and must outlive the call. Split joint steps are
  // ignored unless the hidden axis is 1, in which case the whole joint runs instead.
  DecodingCall(const ASRConfig& config, TdtModelInference& inference, const EncoderFrameView& frames,
               std::int64_t frameCount, platform::Model& decoderModel, platform::Model& jointModel,
               TdtDecoderState& state, const TdtWindowOptions& window, std::optional<Language> language,
               const Vocabulary* vocabulary, const std::stop_token& stop, const TdtJointSteps& steps)
      : tdt_(config.tdtConfig),
        inference_(inference),
        frames_(frames),
        frameCount_(frameCount),
        lastFrame_(frameCount - 1),
        decoderModel_(decoderModel),
        jointModel_(jointModel),
        state_(state),
        window_(window),
        language_(language),
        vocabulary_(vocabulary),
        stop_(stop),
        steps_(steps && frames.hiddenAxis() == 1 ? &steps : nullptr),
        targets_(ANEMemoryUtils::createAlignedArray({1, 1}, MultiArrayDataType::int32, true)),
        targetLength_(ANEMemoryUtils::createAlignedArray({1}, MultiArrayDataType::int32, true)),
        encoderStep_(ANEMemoryUtils::createAlignedArray({1, config.encoderHiddenSize, 1},
                                                        MultiArrayDataType::float32, true)),
        decoderStep_(ANEMemoryUtils::createAlignedArray({1, ASRConstants::decoderHiddenSize, 1},
                                                        MultiArrayDataType::float32, true)),
        jointInput_(encoderStep_, decoderStep_),
        jointBuffers_{encoderStep_, jointInput_,
                      ANEMemoryUtils::createAlignedArray({1, 1, 1}, MultiArrayDataType::int32, true),
                      ANEMemoryUtils::createAlignedArray({1, 1, 1}, MultiArrayDataType::float32, true),
                      ANEMemoryUtils::createAlignedArray({1, 1, 1}, MultiArrayDataType::int32, true)} {
    targetLength_.setValue(0, 1);
    // This copy shares the caller's LSTM arrays, so writes made by network runs show in the
    // caller's state even if the call later throws.
    hypothesis_.decState = state;
    hypothesis_.lastToken = state.lastToken;
    cachedDecoderOutput_ = state.predictorOutput;
  }

  // The order matters: the frame projections must exist before the first decide, priming fills the
  // cache the main loop reads, and the flush must come before finalise copies the working state
  // out. The hypothesis is moved away at the end, so an instance can run only once.
  TdtHypothesis run(std::int64_t start) {
    if (steps_) projectFrames();
    primeWhenFresh();
    mainLoop(start);
    if (window_.isLastChunk && tdt_.maxSymbolsPerStep >= 1) flush();
    finalise();
    return std::move(hypothesis_);
  }

 private:
  struct Step {
    std::int64_t token = 0;
    float confidence = 0;
    std::int64_t duration = 0;
  };

  TdtDecoderState& working() { return *hypothesis_.decState; }

  // Feeds `token` to the prediction network; the new LSTM state lands in the working
  // state's arrays. Returns the network's "decoder" output.
  MultiArray runPredictionNetwork(std::int64_t token) {
    targets_.setValue(0, static_cast<double>(token));
    // The same arrays serve as input and as output backing, so the state advances in place. The
    // backings are set again for each run because update may have replaced the arrays since the
    // last one.
    inference_.predictionOptions.outputBackings = {{ParakeetFeatureNames::hiddenOut, working().hiddenState},
                                                   {ParakeetFeatureNames::cellOut, working().cellState}};
    const platform::DictionaryFeatureProvider input(platform::FeatureDictionary{
        {ParakeetFeatureNames::targets, targets_},
        {ParakeetFeatureNames::targetLength, targetLength_},
        {ParakeetFeatureNames::hiddenIn, working().hiddenState},
        {ParakeetFeatureNames::cellIn, working().cellState},
    });
    const platform::DictionaryFeatureProvider output =
        detail::predict(decoderModel_, input, inference_.predictionOptions);
    working().update(output);
    return extractDecoderOutput(output);
  }

  // The decoder step for the joint: the cached output, or a network run on `token` that
  // does not fill the cache.
  void prepareDecoderStep(std::int64_t token) {
    // After a carried-over state without a cached output, each step runs the network again until
    // feedBack fills the cache.
    const MultiArray output = cachedDecoderOutput_ ? *cachedDecoderOutput_ : runPredictionNetwork(token);
    // Shared storage means decoderProjection_ already holds this output's projection, so both the
    // normalising and the projection can be skipped. Without the split steps, the decoder step is
    // rewritten each time.
    if (steps_ && projectedOutput_ && projectedOutput_->isSameStorage(output)) return;
    TdtModelInference::normalizeDecoderProjection(output, decoderStep_);
    if (steps_) projectDecoderStep(output);
  }

  // Every frame through the encoder half of the joint's first layer, in one call.
  void projectFrames() {
    detail::throwIfCancelled(stop_);
    const platform::DictionaryFeatureProvider output = steps_->projection->prediction(
        platform::DictionaryFeatureProvider({{ParakeetFeatureNames::encoder, frames_.array()}}));
    std::optional<MultiArray> projected = output.featureValue(ParakeetFeatureNames::encoderProjection);
    // decide copies whole rows with raw pointers, so a row's values must be adjacent floats and
    // there must be at least one row for each readable frame. Extra rows are accepted.
    if (!projected || projected->dataType() != MultiArrayDataType::float32 ||
        projected->shape().size() != 2 || projected->shape()[0] < frames_.count() ||
        projected->strides()[1] != 1) {
      throw ASRError::processingFailed("Invalid joint encoder projection");
    }
    frameProjections_ = *projected;
    const std::int64_t width = projected->shape()[1];
    encoderProjection_ = ANEMemoryUtils::createAlignedArray({1, width}, MultiArrayDataType::float32, true);
    decoderProjection_ = ANEMemoryUtils::createAlignedArray({1, width}, MultiArrayDataType::float32, true);
    decisionInput_.emplace(
        platform::FeatureDictionary{{ParakeetFeatureNames::encoderProjection, encoderProjection_},
                                    {ParakeetFeatureNames::decoderProjection, decoderProjection_}});
  }

  // The prepared decoder step through the other half; `output` is the network output it
  // came from, so that the next step on the same output reuses it.
  void projectDecoderStep(const MultiArray& output) {
    const platform::DictionaryFeatureProvider projected = steps_->projection->prediction(
        platform::DictionaryFeatureProvider({{ParakeetFeatureNames::decoder, decoderStep_}}));
    const std::optional<MultiArray> values = projected.featureValue(ParakeetFeatureNames::decoderProjection);
    // Only the type and the element count are compared, so a different shape with the same count
    // passes.
    if (!values || values->dataType() != MultiArrayDataType::float32 ||
        values->count() != decoderProjection_.count()) {
      throw ASRError::processingFailed("Invalid joint decoder projection");
    }
    // The strides are not checked here, so the values go through a copy before the flat read
    // below.
    const MultiArray dense = values->copy();
    std::copy_n(dense.data<float>(), dense.count(), decoderProjection_.data<float>());
    projectedOutput_ = output;
  }

  TdtJointDecision decide(std::int64_t frame, bool needsTopK) {
    // The row is reached by unchecked pointer arithmetic, so the range is enforced here, against
    // the view's count and not the number of projected rows.
    if (frame < 0 || frame >= frames_.count()) {
      throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(frame));
    }
    const std::int64_t width = encoderProjection_.count();
    // The row stride may exceed the width: with width 4 and stride 8, frame 3 starts at float 24
    // and four values are copied.
    std::copy_n(frameProjections_->data<float>() + frame * frameProjections_->strides()[0], width,
                encoderProjection_.data<float>());
    return inference_.runDecision(*steps_->decision, *decisionInput_, jointBuffers_, needsTopK);
  }

  // One joint run; the language rules apply inside the main loop, not in the end flush.
  Step joint(std::int64_t frame, bool applyLanguageRules = true) {
    const TdtJointDecision decision =
        steps_
            ? decide(frame, language_.has_value())
            : inference_.runJointPrepared(frames_, frame, jointModel_, jointBuffers_, language_.has_value());
    Step step;
    step.token = decision.tokenId;
    step.confidence = detail::clampProbability(decision.probability);
    step.duration = TdtDurationMapping::mapDurationBin(decision.durationBin, tdt_.durationBins);
    // The rules run after clamping and do not receive the duration, so a replaced token keeps the
    // duration of the joint's original pick.
    if (applyLanguageRules && language_)
      TdtLanguageRules::apply(step.token, step.confidence, decision, *language_, vocabulary_, tdt_.blankId);
    return step;
  }

  void primeWhenFresh() {
    // A last token or a cached output marks a continued stream, whose LSTM state must be kept.
    // Otherwise the network starts from zeros and is fed the blank id, since no token precedes the
    // first frame.
    if (state_.lastToken || state_.predictorOutput) return;
    state_.hiddenState.fill(0);
    state_.cellState.fill(0);
    const MultiArray output = runPredictionNetwork(tdt_.blankId);
    state_.predictorOutput = output;
    cachedDecoderOutput_ = output;
    working().predictorOutput.reset();
  }

  void emit(std::int64_t token, float confidence, std::int64_t frame, std::int64_t duration) {
    const std::int64_t globalFrame = frame + window_.globalFrameOffset;
    // Tokens before the threshold are left out of the result but still become lastToken, so the
    // context stays continuous. With offset 200 and threshold 205, frame 3 (global 203) is left
    // out and frame 5 (global 205) is recorded.
    if (!window_.emitTokensAfterGlobalFrame || globalFrame >= *window_.emitTokensAfterGlobalFrame) {
      hypothesis_.ySequence.push_back(token);
      hypothesis_.score += confidence;
      hypothesis_.timestamps.push_back(globalFrame);
      hypothesis_.tokenConfidences.push_back(confidence);
      hypothesis_.tokenDurations.push_back(duration);
    }
    hypothesis_.lastToken = token;
  }

  void feedBack(std::int64_t token) {
    // The working copy keeps the predictor output it had when the call began; the new one goes to
    // the cache for the next joint step and to the caller's state until finalise.
    const std::optional<MultiArray> keptPredictorOutput = working().predictorOutput;
    const MultiArray output = runPredictionNetwork(token);
    cachedDecoderOutput_ = output;
    state_.predictorOutput = output;
    working().predictorOutput = keptPredictorOutput;
  }

  void mainLoop(std::int64_t start) {
    std::int64_t t = start;
    std::int64_t symbolsAtFrame = 0;
    std::int64_t lastEmissionFrame = -1;
    std::int64_t tokensFound = 0;
    const std::int64_t blank = tdt_.blankId;
    while (t < frameCount_) {
      detail::throwIfCancelled(stop_);
      prepareDecoderStep(hypothesis_.lastToken.value_or(blank));
      Step step = joint(t);
      std::int64_t advance = 0;
      if (step.token == blank) {
        advance = step.duration > 1 ? step.duration : 1;
      } else {
        // A second token on the same frame with duration 0 moves on, so a joint that keeps
        // answering duration 0 cannot pin the decoding to one frame.
        advance = (step.duration == 0 && t == lastEmissionFrame && symbolsAtFrame > 0) ? 1 : step.duration;
      }
      next_ = t + advance;

      // Consecutive blanks: only the frame changes, the decoder step stays prepared.
      while (step.token == blank && next_ < frameCount_) {
        detail::throwIfCancelled(stop_);
        t = next_;
        step = joint(std::min(lastFrame_, next_));
        // A token reached in this loop lies beyond the last emission frame, because each blank
        // moved at least one frame, so duration 0 needs no forced step here.
        advance = step.token == blank ? std::max<std::int64_t>(step.duration, 1) : step.duration;
        next_ = t + advance;
      }
      // With 100 frames, a token at frame 98 with duration 2 gives next_ 100, so it is neither fed
      // back nor made lastToken, and the time jump becomes 0.
      if (next_ >= frameCount_) break;  // a real token found here is dropped

      // next_ is still inside the window here, which is what makes the time jump negative after
      // this return.
      if (++tokensFound > tdt_.maxTokensPerChunk) return;
      emit(step.token, step.confidence, t, advance);
      feedBack(step.token);

      // With a limit of 2 and two duration-0 tokens on frame 7, the first leaves next_ at 7. The
      // second advances by 1 to 8, reaches the limit and is pushed on to 9.
      if (t == lastEmissionFrame) {
        ++symbolsAtFrame;
        if (symbolsAtFrame >= tdt_.maxSymbolsPerStep) forceAdvance(symbolsAtFrame, lastEmissionFrame);
      } else if (tdt_.maxSymbolsPerStep > 1) {
        symbolsAtFrame = 1;
        lastEmissionFrame = t;
      } else {
        // With a limit of 1 or less, each emitted token takes the extra step: one at frame 10 with
        // duration 2 continues at 13, not 12.
        forceAdvance(symbolsAtFrame, lastEmissionFrame);
      }
      t = next_;
    }
  }

  // Clearing both counters makes the next token count as the first on its frame. The cap keeps
  // next_ on a real frame, so the main loop still visits the last one.
  void forceAdvance(std::int64_t& symbolsAtFrame, std::int64_t& lastEmissionFrame) {
    symbolsAtFrame = 0;
    lastEmissionFrame = -1;
    next_ = std::min(lastFrame_, next_ + 1);
  }

  // Probes the window's end for tokens the main loop did not emit. Reads rotate between the
  // running position, the last frame and the one before it, until enough blanks come in a row or
  // maxSymbolsPerStep steps are done. next_ itself is left alone.
  void flush() {
    const std::int64_t flushToken = hypothesis_.lastToken.value_or(tdt_.blankId);
    const std::int64_t lastReadable = frames_.count() - 1;
    // Readable and real frame counts can differ, so both limits apply. With 52 readable frames, 50
    // real ones and next_ at 51, the first three reads are frames 51, 49 and 48. Slot 0 is a
    // placeholder, as that turn uses p.
    const std::int64_t candidates[3] = {0, std::min(lastReadable, lastFrame_),
                                        std::min(lastReadable, std::max<std::int64_t>(frameCount_ - 2, 0))};
    std::int64_t blankRun = 0;
    std::int64_t p = next_;
    for (std::int64_t k = 0; k < tdt_.maxSymbolsPerStep && blankRun < tdt_.consecutiveBlankLimit; ++k) {
      detail::throwIfCancelled(stop_);
      prepareDecoderStep(flushToken);
      const std::int64_t frame = k % 3 == 0 ? std::min(lastReadable, p) : candidates[k % 3];
      const Step step = joint(frame, false);
      if (step.token == tdt_.blankId) {
        ++blankRun;
      } else {
        // The timestamp follows p, not the frame that was read, and is held to the last real
        // frame.
        emit(step.token, step.confidence, std::min(lastFrame_, p), step.duration);
        feedBack(step.token);
        blankRun = 0;
      }
      // Moving at least one frame per step keeps p advancing on blanks and duration 0, up to the
      // frame count.
      p = std::min(frameCount_, p + std::max<std::int64_t>(step.duration, 1));
    }
    cachedDecoderOutput_.reset();
    state_.predictorOutput.reset();
  }

  void finalise() {
    const TdtDecoderState& finalState = working();
    state_.hiddenState = finalState.hiddenState;
    state_.cellState = finalState.cellState;
    // Replaces whatever feedBack or priming stored here with the output the working copy held at
    // the start of the call.
    state_.predictorOutput = finalState.predictorOutput;
    state_.lastToken = hypothesis_.lastToken;
    // After punctuation the next call starts without a cached output and runs the network on
    // lastToken.
    if (hypothesis_.lastToken && isPunctuation(*hypothesis_.lastToken)) state_.predictorOutput.reset();
    if (window_.isLastChunk) {
      state_.timeJump.reset();
    } else {
      // With 100 frames, next_ at 103 gives 3, and a stop by the token limit at 60 gives -40.
      state_.timeJump = next_ - frameCount_;
    }
  }

  const TdtConfig& tdt_;
  TdtModelInference& inference_;
  const EncoderFrameView& frames_;
  const std::int64_t frameCount_;  // F: frames of real audio the encoder reports as valid
  const std::int64_t lastFrame_;
  platform::Model& decoderModel_;
  platform::Model& jointModel_;
  TdtDecoderState& state_;
  const TdtWindowOptions& window_;
  const std::optional<Language> language_;
  const Vocabulary* vocabulary_;
  const std::stop_token& stop_;
  const TdtJointSteps* steps_;  // null: the joint runs whole on each step

  MultiArray targets_;
  MultiArray targetLength_;
  MultiArray encoderStep_;
  MultiArray decoderStep_;
  ReusableJointInputProvider jointInput_;
  JointStepBuffers jointBuffers_;  // over encoderStep_ and jointInput_

  TdtHypothesis hypothesis_;
  std::optional<MultiArray> cachedDecoderOutput_;

  // With the joint's steps: the frames' projections, the decision's two inputs and the
  // network output whose projection decoderProjection_ holds.
  std::optional<MultiArray> frameProjections_;
  MultiArray encoderProjection_;
  MultiArray decoderProjection_;
  std::optional<platform::DictionaryFeatureProvider> decisionInput_;
  std::optional<MultiArray> projectedOutput_;
  std::int64_t next_ = 0;  // where the position goes after the current decision
};

// An explicit override wins, and without a time jump the context adjustment is used as it is.
// Otherwise the two are added and held at 0 or above: jump 3 with adjustment 0 starts at 3, and
// jump -5 with adjustment 2 starts at 0.
std::int64_t startFrame(const TdtDecoderState& state, const TdtWindowOptions& window) {
  if (window.initialTimeIndexOverride) return *window.initialTimeIndexOverride;
  if (!state.timeJump) return window.contextFrameAdjustment;
  // Ending exactly on the boundary with no adjustment is its own case and starts after the
  // standard overlap, not at frame 0.
  if (*state.timeJump == 0 && window.contextFrameAdjustment == 0) return ASRConstants::standardOverlapFrames;
  return std::max<std::int64_t>(*state.timeJump + window.contextFrameAdjustment, 0);
}

}  // namespace

TdtDecoderV3::TdtDecoderV3(ASRConfig config) : logger_("TDT"), config_(std::move(config)) {}

TdtHypothesis TdtDecoderV3::decodeWithTimings(const MultiArray& encoderOutput,
                                              std::int64_t encoderSequenceLength,
                                              std::int64_t actualAudioFrames, platform::Model& decoderModel,
                                              platform::Model& jointModel, TdtDecoderState& decoderState,
                                              const TdtWindowOptions& window,
                                              std::optional<Language> language, const Vocabulary* vocabulary,
                                              std::stop_token stop, const TdtJointSteps& jointSteps) {
  if (encoderSequenceLength < 2) return emptyHypothesis(decoderState);
  // The view is built before the start check, so a malformed encoder output throws even when there
  // would be nothing to decode.
  const EncoderFrameView frames(encoderOutput, encoderSequenceLength, config_.encoderHiddenSize);
  const std::int64_t start = startFrame(decoderState, window);
  const std::int64_t frameCount = std::min(actualAudioFrames, encoderSequenceLength);
  // Returning before DecodingCall exists avoids its allocations and leaves the caller's state as
  // it was, including its time jump.
  if (start >= frameCount) return emptyHypothesis(decoderState);
  DecodingCall call(config_, modelInference_, frames, frameCount, decoderModel, jointModel, decoderState,
                    window, language, vocabulary, stop, jointSteps);
  return call.run(start);
}

}  // namespace rivulet
