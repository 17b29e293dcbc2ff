// Drives the stateful ReridaVOR model: the key and value caches of every layer live in
// the model's own state ("k_cache<i>", "v_cache<i>", half precision, 512 positions of
// 1024 values) and stay there between calls, so a frame costs one call with 65 floats in.
// The engine resets that state to a voice snapshot (or zeros), captures it back, prefills
// conditioning 256 tokens per call and generates one latent frame per call. Serializes its
// operations (one mutex); predictions never overlap.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateModels.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

class ReridaVorStateEngine {
 public:
  // Every layer's key and value buffers as binary16 bit patterns, with the position to
  // restore. Plain value.
  struct Fp16Snapshot {
    std::vector<std::vector<std::uint16_t>> kBuffers;
    std::vector<std::vector<std::uint16_t>> vBuffers;
    float position = 0.0F;
    friend bool operator==(const Fp16Snapshot&, const Fp16Snapshot&) = default;
  };

  class StateError : public rivulet::Error {
   public:
    enum class Kind { stateBufferMismatch, unsupportedStateLayout, missingOutput };
    static StateError stateBufferMismatch(const std::string& name, std::int64_t expected,
                                          std::int64_t actual);
    static StateError unsupportedStateLayout(const std::string& name);
    static StateError missingOutput(const std::string& name);
    Kind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    std::int64_t expected() const noexcept { return expected_; }
    std::int64_t actual() const noexcept { return actual_; }

   private:
    StateError(Kind kind, const std::string& message, std::string name, std::int64_t expected = 0,
               std::int64_t actual = 0);
    Kind kind_;
    std::string name_;
    std::int64_t expected_;
    std::int64_t actual_;
  };

  struct Frame {
    std::vector<float> latent;  // 32 values
    float eosLogit = 0.0F;
  };

  static constexpr std::int64_t kCapacity = 512;                   // positions per buffer
  static constexpr std::int64_t kBufferValues = kCapacity * 1024;  // 524,288

  // A fresh state from the generate function, at position 0. Throws the platform's error
  // when the model declares no state.
  ReridaVorStateEngine(ReridaVorStateModels models, int layers);

  // Loads the snapshot's buffers and position. Throws StateError, or processingFailed for
  // a snapshot with fewer than `layers` buffers; on failure the position is unchanged.
  void reset(const Fp16Snapshot& snapshot);
  void resetToZero();
  Fp16Snapshot captureSnapshot() const;

  // Writes `tokenCount` tokens of 1024 floats (a short `flatConditioning` leaves the tail
  // zero), 256 per call. Nothing for a count below 1.
  void prefill(std::span<const float> flatConditioning, std::int64_t tokenCount);
  // One frame from the previous latent and the flow's starting noise (first 32 values of
  // each). Throws StateError::missingOutput, the platform's errors; the position advances
  // by one only on success.
  Frame generateFrame(std::span<const float> sequence, std::span<const float> noise);

  float position() const;
  int layers() const { return layers_; }

  // A stored voice as a snapshot of `layers` layers (keys then values of S positions each,
  // zero after them; the position is layer 0's offset). Throws
  // ReridaVORError::processingFailed for a voice that does not fit.
  static Fp16Snapshot fp16Snapshot(const ReridaVorVoiceCacheSnapshot& snapshot, int layers);

 private:
  void writeBuffer(std::span<const std::uint16_t> values, const std::string& name) QUEDRA_REQUIRES(mutex_);
  std::vector<std::uint16_t> readBuffer(const std::string& name) const QUEDRA_REQUIRES(mutex_);

  const ReridaVorStateModels models_;
  const int layers_;
  mutable platform::Mutex mutex_;
  std::unique_ptr<platform::ModelState> state_ QUEDRA_GUARDED_BY(mutex_);
  float position_ QUEDRA_GUARDED_BY(mutex_) = 0.0F;
};

}  // namespace rivulet
