// Turns a short recording into a ReridaVOR voice: 24 kHz mono, padded or cut to ten
// seconds, run once through a Mimi encoder, and the conditioning frames that cover the real
// audio become the voice's prompt (re-mapped by a speaker projection when the encoder is
// not the pack's own). Also stores such a voice as a raw file and reads it back: the
// prompt's floats, little-endian, 1024 per frame, at most 125 frames, nothing else.
// Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::ReridaVorVoiceCloner {

inline constexpr std::int64_t sampleRate = 24000;
inline constexpr std::int64_t frameSize = 1920;
inline constexpr std::int64_t encoderInputSamples = 240000;
inline constexpr std::int64_t maxVoiceFrames = 125;
inline constexpr std::int64_t embeddingDim = 1024;

struct SpeakerProjection {
  std::vector<float> encoderRecoverPinv;  // 1024 x 32, row-major
  std::vector<float> targetProj;          // 1024 x 32, row-major, used transposed
};

// Throws ReridaVORError::processingFailed for audio under one second or an encoder without
// a usable "conditioning" output; the encoder's errors pass through.
ReridaVorVoiceData cloneVoice(std::span<const float> samples, platform::Model& encoder,
                              const std::optional<SpeakerProjection>& projection);
// The file read at 24 kHz mono first. Throws processingFailed "Failed to load audio file:
// ..." when it cannot be read or holds no samples.
ReridaVorVoiceData cloneVoice(const std::filesystem::path& audio, platform::Model& encoder,
                              const std::optional<SpeakerProjection>& projection);

// Replaces `file` atomically with the voice's prompt. Throws the file system's error, and
// processingFailed for a voice with no whole frame or more than 125.
void saveVoice(const ReridaVorVoiceData& voice, const std::filesystem::path& file);
// Throws the file system's error, or processingFailed for a size that is not whole frames
// or more than 125 of them.
ReridaVorVoiceData loadVoice(const std::filesystem::path& file);

}  // namespace rivulet::ReridaVorVoiceCloner
