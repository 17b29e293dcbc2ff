// A sample source over a temporary file of raw samples, mapped into memory read-only.
//
// The file holds mono 32-bit floats in native byte order, nothing else; it is created by
// AudioSourceFactory and removed only by `cleanup`. Copies share the mapping, which stays
// readable while any copy lives, even after `cleanup`. Immutable; safe from any thread.
#pragma once

#include <filesystem>
#include <memory>

#include "Rivulet/audio/AudioSampleSource.hpp"

namespace rivulet {

class DiskBackedAudioSampleSource : public AudioSampleSource {
 public:
  // Maps `file` read-only. Throws platform::PosixError when it cannot be opened or mapped.
  explicit DiskBackedAudioSampleSource(std::filesystem::path file);

  std::int64_t sampleCount() const override { return sampleCount_; }
  void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

  const std::filesystem::path& fileURL() const { return file_; }
  static constexpr int floatStride = 4;

  // Removes the file; never fails (a file already gone is fine).
  void cleanup() const;

 private:
  struct Mapping;
  std::filesystem::path file_;
  std::shared_ptr<const Mapping> mapping_;
  std::int64_t sampleCount_ = 0;
};

}  // namespace rivulet
