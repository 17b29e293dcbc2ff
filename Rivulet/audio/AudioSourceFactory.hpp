// Converts an audio file of any readable format, in one streaming pass with bounded
// memory, into a temporary file of mono 32-bit float samples at a target rate, and maps
// it as a DiskBackedAudioSampleSource.
//
// The file is "rivulet-streaming-<UUID>.raw" in the temporary directory; the caller owns
// it and calls `cleanup` on the source when done. Stateless beyond its logger; safe from
// any thread. `makeDiskBackedSource` blocks for the whole conversion.
#pragma once

#include <filesystem>

#include "Rivulet/audio/DiskBackedAudioSampleSource.hpp"
#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class AudioSourceFactory {
 public:
  struct Result {
    DiskBackedAudioSampleSource source;
    double loadDuration = 0;  // seconds for opening, converting, flushing and mapping
  };

  AudioSourceFactory();

  // Throws AudioSourceError (processingFailed) for every failure; the temporary file is
  // removed then. `targetSampleRate` must be positive.
  Result makeDiskBackedSource(const std::filesystem::path& file, int targetSampleRate) const;

  // Frames in the converter's output buffer: ceil(target × 16384 ÷ input), at least 1024.
  static std::size_t outputCapacity(double inputRate, double targetRate);

 private:
  AppLogger logger_;
};

}  // namespace rivulet
