/*
 * Voices enter here as sample spans, audio files or saved prompts, and leave as ReridaVorVoiceData
 * whose rows are 1024 floats wide. The file overload of cloneVoice only loads and resamples, then
 * hands over to the span overload, which runs the encoder, keeps the frames backed by real audio
 * and, when given a projection, remaps them row by row. saveVoice and loadVoice are counterparts:
 * the frame count is not stored but recovered from the file's size, so both must agree on the row
 * width. No state is kept between calls.
 */
#include "Rivulet/tts/reridavor/ReridaVorVoiceCloner.hpp"

#include <algorithm>
#include <cstring>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"
#include "platform/core/Files.hpp"

namespace rivulet::ReridaVorVoiceCloner {
namespace fs = std::filesystem;

namespace {

// Column count of both projection matrices: each 1024-wide row is squeezed through this many
// values on its way to the new space.
constexpr std::int64_t kLatent = 32;

const AppLogger& reridaVorVoiceClonerLogger() { return AppLogger::shared("ReridaVorVoiceCloner"); }

// The first `frames` frames of a [1, frames, width] output, converted by element type.
std::vector<float> extractConditioning(const platform::MultiArray& output, std::int64_t frames,
                                       std::int64_t width) {
  // Elements are read by index instead of copied as a block, so nothing is assumed about the
  // output's element type or memory layout. The caller has already limited `frames` to what the
  // output holds.
  std::vector<float> values(static_cast<std::size_t>(frames * width));
  for (std::int64_t f = 0; f < frames; ++f) {
    for (std::int64_t e = 0; e < width; ++e) {
      values[static_cast<std::size_t>(f * width + e)] = static_cast<float>(output.value({0, f, e}));
    }
  }
  return values;
}

// Maps each frame separately in two steps: row times encoderRecoverPinv gives 32 latent values,
// then latent times the transpose of targetProj gives 1024 values again. Going through the latent
// costs two 1024 x 32 passes per frame instead of one 1024 x 1024 pass.
std::vector<float> reproject(const std::vector<float>& conditioning, std::int64_t frames,
                             const SpeakerProjection& projection) {
  constexpr std::size_t kMatrix = embeddingDim * kLatent;
  // The loops below index raw storage without bounds checks, so all three sizes must be settled
  // first. Each matrix has to hold exactly 1024 * 32 = 32768 floats.
  if (conditioning.size() != static_cast<std::size_t>(frames * embeddingDim) ||
      projection.encoderRecoverPinv.size() != kMatrix || projection.targetProj.size() != kMatrix) {
    throw ReridaVORError::processingFailed("speaker projection sizes do not fit the conditioning");
  }
  std::vector<float> result(conditioning.size());
  std::vector<float> latent(kLatent);
  for (std::int64_t f = 0; f < frames; ++f) {
    const float* row = conditioning.data() + f * embeddingDim;
    // The buffer is shared by all frames and the next loop adds to it; without this reset a frame
    // would carry over the sums of the frames before it.
    std::fill(latent.begin(), latent.end(), 0.0F);
    for (std::int64_t d = 0; d < embeddingDim; ++d) {
      for (std::int64_t k = 0; k < kLatent; ++k)
        latent[k] += row[d] * projection.encoderRecoverPinv[d * kLatent + k];
    }
    float* out = result.data() + f * embeddingDim;
    for (std::int64_t n = 0; n < embeddingDim; ++n) {
      float sum = 0.0F;
      // Here n picks the matrix row and k the column, which is what applies targetProj transposed
      // without building a transposed copy.
      for (std::int64_t k = 0; k < kLatent; ++k) sum += latent[k] * projection.targetProj[n * kLatent + k];
      out[n] = sum;
    }
  }
  return result;
}

}  // namespace

// Checks the length first, so that audio under a second never costs an encoder run. Exactly 24000
// samples, 1.0 s, is accepted. Audio beyond 240000 samples is not an error: the rest is ignored.
ReridaVorVoiceData cloneVoice(std::span<const float> samples, platform::Model& encoder,
                              const std::optional<SpeakerProjection>& projection) {
  const double duration = static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
  if (duration < 1.0) {
    throw ReridaVORError::processingFailed(
        "Audio too short for voice cloning: " + fixedDecimals(duration, 1) + "s (minimum 1.0s required)");
  }
  // `n` counts the real samples that reach the encoder. It bounds the copy below and later decides
  // how many frames are kept, so it must not include the padding.
  const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), encoderInputSamples);
  reridaVorVoiceClonerLogger().info("Encoding " + std::to_string(n) + " samples (" +
                                    fixedDecimals(duration, 1) + "s) padded/truncated to " +
                                    std::to_string(encoderInputSamples));
  // The input shape is fixed, and floatArray leaves zeros after the copied samples, so a short
  // recording is followed by silence up to 240000 samples.
  const platform::FeatureDictionary inputs{
      {"audio", detail::floatArray({1, 1, encoderInputSamples}, samples.first(static_cast<std::size_t>(n)))}};
  const auto outputs = encoder.prediction(platform::DictionaryFeatureProvider(inputs));
  const auto conditioning = outputs.featureValue("conditioning");
  // The rank must be known before the shape is indexed: dimension 1 is read as frames and
  // dimension 2 as width.
  if (!conditioning || conditioning->rank() < 3) {
    throw ReridaVORError::processingFailed("Failed to get conditioning output from encoder");
  }
  const std::int64_t encodedFrames = conditioning->shape()[1];
  const std::int64_t width = conditioning->shape()[2];
  if (width != embeddingDim) {
    throw ReridaVORError::processingFailed("Mimi encoder conditioning is " + std::to_string(width) +
                                           " wide, expected 1024");
  }
  // Rounds up so a partly filled last frame is kept, while frames made purely of padding are
  // dropped. For 24000 samples, (24000 + 1919) / 1920 gives 13, the 12.5 real frames rounded up.
  // The encoder's own frame count is the upper limit, which keeps extractConditioning inside the
  // array.
  const std::int64_t voiceFrames = std::min((n + frameSize - 1) / frameSize, encodedFrames);
  reridaVorVoiceClonerLogger().info("Encoded to " + std::to_string(encodedFrames) + " frames, using " +
                                    std::to_string(voiceFrames));
  std::vector<float> prompt = extractConditioning(*conditioning, voiceFrames, width);
  if (projection) prompt = reproject(prompt, voiceFrames, *projection);
  // With no cache snapshot set, the prompt rows are what this voice consists of.
  return ReridaVorVoiceData{std::move(prompt), voiceFrames, std::nullopt};
}

ReridaVorVoiceData cloneVoice(const fs::path& audio, platform::Model& encoder,
                              const std::optional<SpeakerProjection>& projection) {
  std::vector<float> samples;
  try {
    samples = AudioConverter(static_cast<double>(sampleRate), false).resampleAudioFile(audio);
    // Thrown inside the try on purpose of the message: an empty file is then reported with the
    // same "Failed to load audio file" prefix as an unreadable one.
    if (samples.empty()) throw ReridaVORError::processingFailed("Audio file contains no samples");
  } catch (const std::exception& error) {
    throw ReridaVORError::processingFailed(std::string("Failed to load audio file: ") + error.what());
  }
  // Stays outside the try, so errors from encoding keep their own text and are not reported as
  // loading failures.
  return cloneVoice(samples, encoder, projection);
}

// Writes audioPrompt alone; promptLength and cacheSnapshot are not stored. A snapshot voice has an
// empty prompt and is therefore refused. The largest accepted voice is 125 * 1024 floats, or
// 512000 bytes, the same limit that loadVoice applies.
void saveVoice(const ReridaVorVoiceData& voice, const fs::path& file) {
  const std::size_t floats = voice.audioPrompt.size();
  if (floats == 0 || floats % embeddingDim != 0 || floats / embeddingDim > maxVoiceFrames) {
    throw ReridaVORError::processingFailed("Voice of " + std::to_string(floats) +
                                           " floats is not 1 to 125 whole frames of 1024");
  }
  // A view of the voice's own memory, not a copy; `voice` has to stay unchanged until the write
  // returns.
  const std::string_view bytes(reinterpret_cast<const char*>(voice.audioPrompt.data()),
                               floats * sizeof(float));
  platform::files::replaceAtomically(file, platform::files::temporaryBeside(file), bytes, 0644);
  reridaVorVoiceClonerLogger().info("Saved voice to " + file.filename().string() + " (" +
                                    std::to_string(bytes.size() / 1024) + " KB)");
}

ReridaVorVoiceData loadVoice(const fs::path& file) {
  const std::optional<std::string> bytes = platform::files::read(file);
  if (!bytes)
    throw fs::filesystem_error("voice file not found", file,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  const std::size_t floats = bytes->size() / 4;
  if (floats == 0 || floats % embeddingDim != 0) {
    throw ReridaVORError::processingFailed("Invalid voice file size: " + std::to_string(bytes->size()) +
                                           " bytes (not divisible by embedding dim 1024)");
  }
  // The length comes from the size alone: 53248 bytes are 13312 floats, hence 13 frames.
  const auto frames = static_cast<std::int64_t>(floats / embeddingDim);
  if (frames > maxVoiceFrames) {
    throw ReridaVORError::processingFailed("Voice file too large: " + std::to_string(frames) +
                                           " frames (max 125)");
  }
  std::vector<float> prompt(floats);
  // Copied instead of cast in place, because a string's buffer is not promised to be aligned for
  // floats.
  std::memcpy(prompt.data(), bytes->data(), floats * sizeof(float));
  reridaVorVoiceClonerLogger().info("Loaded voice from " + file.filename().string() + ": " +
                                    std::to_string(frames) + " frames (" +
                                    std::to_string(bytes->size() / 1024) + " KB)");
  return ReridaVorVoiceData{std::move(prompt), frames, std::nullopt};
}

}  // namespace rivulet::ReridaVorVoiceCloner
