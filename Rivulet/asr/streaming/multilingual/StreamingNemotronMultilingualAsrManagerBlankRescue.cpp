// The blank-span rescue: spans of energetic audio (NemotronBlankSpanTracker) that end
// without a word are decoded once more from fresh states, and the words found are spliced
// into the transcript at their time.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kLookBackAfterFrames = 5;

// A letter, mark or digit of any script.
bool containsLexicalContent(std::string_view text) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    UChar32 c;
    U8_NEXT(text.data(), at, length, c);
    if (c < 0) continue;
    const std::int32_t category = U_GET_GC_MASK(c);
    if (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) return true;
  }
  return false;
}

std::string seconds(std::size_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(samples) / 16000.0);
  return text;
}

}  // namespace

void StreamingNemotronMultilingualAsrManager::resetRescueState() {
  blankSpans_.reset();
  inBlankRescue_ = false;
  counters_.detectedBlankSpanCount = 0;
  counters_.blankRescueCount = 0;
}

void StreamingNemotronMultilingualAsrManager::rescueSpan(NemotronBlankSpanTracker::Span span) {
  const double from = static_cast<double>(span.startFrame - 1) * kFrameDurationSeconds;
  const double to = static_cast<double>(span.lastSpeechFrame + kLookBackAfterFrames) * kFrameDurationSeconds;
  for (const TokenTiming& timing : session_.timings)
    if (timing.startTime >= from && timing.startTime <= to && containsLexicalContent(timing.token)) return;
  ++counters_.detectedBlankSpanCount;
  rescueDecode(span.audio, span.startFrame - span.preRollFrames, span.lastSpeechFrame + 1);
}

// What a rescue pass replaces and puts back.
struct StreamingNemotronMultilingualAsrManager::RescueSnapshot {
  std::optional<platform::MultiArray> cacheChannel, cacheTime, cacheLen;
  std::shared_ptr<platform::ModelState> encoderState;
  std::optional<platform::MultiArray> melCache, h, c;
  std::int32_t lastToken;
  std::optional<platform::MultiArray> prefetchedMel, prefetchedEncoded, prefetchedEncoderProj;
  std::int64_t absoluteFrameBase, chunkCount, processedChunks, vadConsecutiveLowChunks;
  PartialCallback partialCallback;
};

void StreamingNemotronMultilingualAsrManager::rescueDecode(const std::vector<float>& span,
                                                           std::int64_t spanStartFrame,
                                                           std::int64_t spanEndFrame) {
  const std::int64_t chunk = config_.chunkSamples();
  if (!models_.encoder || chunk < 1 || !tokenizer_) return;
  RescueSnapshot saved{
      stream_.cacheChannel, stream_.cacheTime,        stream_.cacheLen,         encoderState_,
      stream_.melCache,     stream_.hState,           stream_.cState,           stream_.lastToken,
      prefetchedMel_,       prefetchedEncoded_,       prefetchedEncoderProj_,   session_.frameBase,
      counters_.chunkCount, session_.processedChunks, vadConsecutiveLowChunks_, std::move(partialCallback_)};
  partialCallback_ = nullptr;
  inBlankRescue_ = true;
  const auto restore = [this, &saved]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    stream_.cacheChannel = saved.cacheChannel;
    stream_.cacheTime = saved.cacheTime;
    stream_.cacheLen = saved.cacheLen;
    encoderState_ = saved.encoderState;
    stream_.melCache = saved.melCache;
    stream_.hState = saved.h;
    stream_.cState = saved.c;
    stream_.lastToken = saved.lastToken;
    prefetchedMel_ = saved.prefetchedMel;
    prefetchedEncoded_ = saved.prefetchedEncoded;
    prefetchedEncoderProj_ = saved.prefetchedEncoderProj;
    session_.frameBase = saved.absoluteFrameBase;
    counters_.chunkCount = saved.chunkCount;
    session_.processedChunks = saved.processedChunks;
    vadConsecutiveLowChunks_ = saved.vadConsecutiveLowChunks;
    partialCallback_ = saved.partialCallback;
    inBlankRescue_ = false;
  };
  const std::size_t idsBefore = session_.tokenIds.size(), timingsBefore = session_.timings.size();
  std::vector<std::int64_t> rescuedIds;
  std::vector<TokenTiming> rescuedTimings;
  try {
    // The pass must not write into the encoder state the stream goes on with.
    encoderState_.reset();
    resetStatesForRescue();
    applyForcedPrefixIfNeeded();
    session_.frameBase = std::max<std::int64_t>(spanStartFrame, 0);
    // The span keeps its padding to whole chunks and one chunk more even where the stream
    // ends with it: this pass is no run of the stream but a second look at a stretch cut out
    // of it, from fresh states, whose chunks start at the span, not where the stream's do.
    // The silence after it stands for the quiet windows that closed it, and the chunk more
    // lets the encoder's look-ahead reach past its last words; tokens found past the span's
    // end are stamped at its end.
    std::vector<float> padded = span;
    const auto size = static_cast<std::int64_t>(padded.size());
    padded.resize(static_cast<std::size_t>((size + chunk - 1) / chunk * chunk + chunk), 0.0f);
    for (std::size_t at = 0; at < padded.size(); at += static_cast<std::size_t>(chunk))
      processChunk(std::span<const float>(padded).subspan(at, static_cast<std::size_t>(chunk)), std::nullopt,
                   false);
    for (std::size_t i = idsBefore; i < session_.tokenIds.size(); ++i)
      if (!config_.langTagTokenIds.count(session_.tokenIds[i])) rescuedIds.push_back(session_.tokenIds[i]);
    const double end = static_cast<double>(spanEndFrame) * kFrameDurationSeconds;
    rescuedTimings.assign(session_.timings.begin() + static_cast<std::ptrdiff_t>(timingsBefore),
                          session_.timings.end());
    for (TokenTiming& timing : rescuedTimings)
      if (timing.startTime > end) {
        timing.startTime = end;
        timing.endTime = end + kFrameDurationSeconds;
      }
  } catch (...) {
    restore();
    throw;
  }
  session_.tokenIds.resize(idsBefore);
  session_.timings.resize(timingsBefore);
  bool lexical = false;
  for (const std::int64_t id : rescuedIds)
    lexical = lexical || containsLexicalContent(tokenizer_->rawToken(id).value_or(""));
  if (!lexical) {
    logger_.info("Blank-span rescue found no lexical content in a " + seconds(span.size()) +
                 "s span at frame " + std::to_string(spanStartFrame));
    restore();
    return;
  }
  const double anchor =
      rescuedTimings.empty()
          ? static_cast<double>(std::max<std::int64_t>(spanStartFrame, 0)) * kFrameDurationSeconds
          : rescuedTimings.front().startTime;
  std::size_t j = 0;
  while (j < session_.timings.size() && session_.timings[j].startTime <= anchor) ++j;
  // The id position of timing j: language tags have no timing.
  std::size_t i = 0, timed = 0;
  for (; i < session_.tokenIds.size(); ++i) {
    if (config_.langTagTokenIds.count(session_.tokenIds[i])) continue;
    if (timed == j) break;
    ++timed;
  }
  session_.tokenIds.insert(session_.tokenIds.begin() + static_cast<std::ptrdiff_t>(i), rescuedIds.begin(),
                           rescuedIds.end());
  session_.timings.insert(session_.timings.begin() + static_cast<std::ptrdiff_t>(j), rescuedTimings.begin(),
                          rescuedTimings.end());
  ++counters_.blankRescueCount;
  logger_.info("Blank-span rescue recovered " + std::to_string(rescuedIds.size()) + " token(s) from a " +
               seconds(span.size()) + "s span at frame " + std::to_string(spanStartFrame));
  restore();
  StreamingAsrUtils::notifyPartial(
      partialCallback_, [this]() QUEDRA_REQUIRES(mutex_) { return decodeAccumulated().text; }, logger_);
}

}  // namespace rivulet
