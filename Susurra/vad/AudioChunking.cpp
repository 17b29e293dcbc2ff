/*
 * Pairs the outcomes of separately transcribed chunks with the chunks themselves by index, so both
 * lists must be in the same order, and moves each result by its chunk's start. The results are
 * changed through their shared pointers and the same pointers are returned, so a second call on
 * them would shift them again.
 */
#include "Susurra/vad/AudioChunking.hpp"

#include <string>

#include "Tallow/core/Logging.hpp"

namespace susurra::AudioChunking {

namespace {

// Rethrowing is how the object behind an exception_ptr is reached. A null pointer, or an exception
// not derived from std::exception, ends in the fallback text.
std::string describe(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

std::vector<std::shared_ptr<TranscriptionResult>> updateSeekOffsetsForResults(
    const std::vector<ChunkOutcome>& chunkedResults, const std::vector<AudioChunk>& audioChunks) {
  std::vector<std::shared_ptr<TranscriptionResult>> updated;
  for (std::size_t i = 0; i < chunkedResults.size(); ++i) {
    if (const auto* error = std::get_if<std::exception_ptr>(&chunkedResults[i])) {
      tallow::Logging::debug("Error transcribing chunk " + std::to_string(i) + ": " + describe(*error));
      continue;
    }
    // An outcome past the last chunk has no offset to move by.
    if (i >= audioChunks.size()) {
      tallow::Logging::debug("Error transcribing chunk " + std::to_string(i) + ": no chunk for its results");
      continue;
    }
    // At 16000 samples per second, a seekOffsetIndex of 24000 gives a seekTime of 1.5 and a
    // seekSamples of 24000.
    const float seekTime = static_cast<float>(audioChunks[i].seekOffsetIndex) / 16000.0f;
    const auto seekSamples = static_cast<std::int64_t>(seekTime * 16000.0f);
    for (const auto& result : std::get<0>(chunkedResults[i])) {
      if (!result) continue;
      // This is a local copy: the edits below reach the result only through setSegments.
      auto segments = result->segments();
      for (auto& segment : segments) {
        segment.seek += seekSamples;
        segment.start += seekTime;
        segment.end += seekTime;
        if (segment.words) {
          for (auto& word : *segment.words) {
            word.start += seekTime;
            word.end += seekTime;
          }
        }
      }
      result->setSeekTime(seekTime);
      result->setSegments(std::move(segments));
      updated.push_back(result);
    }
  }
  return updated;
}

}  // namespace susurra::AudioChunking
