/*
 * Runs a small state machine over each speaker slot. buildSegments walks one slot's column of the
 * frames at a time and hands each probability to step, which opens a run through onset or closes
 * it through offset; finish then decides what leaves at the end of the pass. The state between
 * frames lies in a SegmentScratch. While a run is open hasSegment is false, even if the run has
 * merged into a pending segment.
 */
#include "Rivulet/diarization/timeline/detail/SegmentBuilder.hpp"

namespace rivulet::detail {
namespace {

class SlotPass {
 public:
  SlotPass(const DiarizerTimelineConfig& config, const SegmentPass& pass, std::int64_t slot,
           const std::function<void(DiarizerSegment)>& emit)
      : config_(config),
        pass_(pass),
        slot_(slot),
        emit_(emit),
        minLength_(config.onsetPadFrames + config.offsetPadFrames + config.minFramesOn) {}

  void step(SegmentScratch& s, float p, std::int64_t frame) const {
    if (!s.speaking) {
      if (p > config_.onsetThreshold) onset(s, p, frame);
    } else if (p >= config_.offsetThreshold) {
      s.unmergedActivitySum += evaluateActivity(config_.activityType, p);
      s.unmergedActiveFrameCount += 1;
    } else {
      offset(s, frame);  // also for not-a-number
    }
  }

  void finish(SegmentScratch& s, std::int64_t passEnd) const {
    const std::int64_t padTotal = config_.onsetPadFrames + config_.offsetPadFrames;
    if (s.hasSegment) {
      // A later run can open at passEnd at the earliest, so a segment ending far enough before
      // that can no longer grow. With passEnd 100, minFramesOff 5 and pads of 2 and 3 the limit is
      // 90: an end at 89 goes out, an end at 90 waits.
      const std::int64_t finalizeLimit = passEnd - config_.minFramesOff - padTotal;
      if (!pass_.finalized || s.endFrame < finalizeLimit) emitPending(s);
    }
    if (!pass_.finalized && pass_.trailing && s.speaking) {
      const std::int64_t trailingEnd = passEnd + config_.offsetPadFrames;
      if (trailingEnd < s.startFrame + minLength_) return;
      if (trailingEnd >= s.unmergedStartFrame + minLength_) {
        send(s.startFrame, trailingEnd, s.activitySum + s.unmergedActivitySum,
             s.activeFrameCount + s.unmergedActiveFrameCount);
      } else {
        // The open run is still too short to count, but it had merged into an accepted segment,
        // which is reported without it.
        send(s.startFrame, s.endFrame, s.activitySum, s.activeFrameCount);
      }
    }
  }

 private:
  void onset(SegmentScratch& s, float p, std::int64_t frame) const {
    s.unmergedStartFrame = frame - config_.onsetPadFrames;
    s.unmergedActivitySum = evaluateActivity(config_.activityType, p);
    s.unmergedActiveFrameCount = 1;
    s.speaking = true;
    if (s.hasSegment) {
      // With a pending end of 17 and minFramesOff 5, a padded start of 22 merges and keeps
      // startFrame and the sums, while 23 emits the old segment first.
      if (s.endFrame + config_.minFramesOff < s.unmergedStartFrame) {
        emitPending(s);
        s.startFrame = s.unmergedStartFrame;
      }
      s.hasSegment = false;
    } else {
      s.startFrame = s.unmergedStartFrame;
    }
  }

  void offset(SegmentScratch& s, std::int64_t frame) const {
    s.speaking = false;
    // Both sides include the pads, so the bare run is what gets compared with minFramesOn.
    if (frame + config_.offsetPadFrames >= s.unmergedStartFrame + minLength_) {
      s.endFrame = frame + config_.offsetPadFrames;
      s.activitySum += s.unmergedActivitySum;
      s.activeFrameCount += s.unmergedActiveFrameCount;
      s.hasSegment = true;
    } else {
      // A dropped run leaves a pending segment it had merged into as it was.
      s.hasSegment = s.endFrame != SegmentScratch::kNoFrame && s.endFrame >= s.startFrame + minLength_;
    }
  }

  void emitPending(SegmentScratch& s) const {
    send(s.startFrame, s.endFrame, s.activitySum, s.activeFrameCount);
    s.hasSegment = false;
    s.activitySum = 0;
    s.activeFrameCount = 0;
  }

  void send(std::int64_t start, std::int64_t end, float sum, std::int64_t count) const {
    // The mean covers active frames only, not pads or merged gaps.
    const float activity = count >= 1 ? sum / static_cast<float>(count) : 0.0f;
    emit_(DiarizerSegment(slot_, start, end, pass_.finalized, config_.frameDurationSeconds, activity));
  }

  const DiarizerTimelineConfig& config_;
  const SegmentPass& pass_;
  const std::int64_t slot_;
  const std::function<void(DiarizerSegment)>& emit_;
  const std::int64_t minLength_;
};

}  // namespace

void buildSegments(const DiarizerTimelineConfig& config, std::span<const float> predictions,
                   const SegmentPass& pass, std::vector<SegmentScratch>& scratches,
                   const std::function<void(DiarizerSegment)>& emit) {
  // An empty tentative pass still has to report the held-back segment and the open run.
  if (predictions.empty() && !pass.trailing) return;
  const std::int64_t n = config.numSpeakers;
  const auto frames = static_cast<std::int64_t>(predictions.size()) / n;
  const std::int64_t passEnd = pass.baseFrame + frames;
  for (std::int64_t slot = 0; slot < n; ++slot) {
    SegmentScratch scratch = scratches[static_cast<std::size_t>(slot)];
    const SlotPass slotPass(config, pass, slot, emit);
    for (std::int64_t k = 0; k < frames; ++k) {
      slotPass.step(scratch, predictions[static_cast<std::size_t>(k * n + slot)], pass.baseFrame + k);
    }
    slotPass.finish(scratch, passEnd);
    if (pass.finalized) scratches[static_cast<std::size_t>(slot)] = scratch;
  }
}

}  // namespace rivulet::detail
