// The ReridaVOR engine's entry point: made with a default voice, a language pack, a
// precision and a placement, initialized once (fetching and loading the pack through its
// model store), then asked for speech as WAV data, a detailed result, a WAV file, a frame
// stream or a session fed with text piece by piece.
// Thread-safe; synthesis calls may run at the same time.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"
#include "Rivulet/tts/reridavor/ReridaVorSynthesizer.hpp"
#include "platform/core/Mutex.hpp"

namespace rivulet {

struct ReridaVorSpeechOptions {
  std::optional<std::string> voice;  // the manager's default voice when absent
  float temperature = 0.7F;
  bool deEss = false;
  std::int64_t maxTokensPerChunk = 50;
};

class ReridaVorManager {
 public:
  // `source` defaults to the hub downloader; `directory` to the synthesis cache root.
  ReridaVorManager(std::string defaultVoice, ReridaVorLanguage language,
                   std::optional<std::filesystem::path> directory, ReridaVorPrecision precision,
                   ReridaVorModelPlacement placement, std::shared_ptr<ReridaVorPackSource> source = nullptr);

  ReridaVorLanguage language() const { return language_; }
  bool isAvailable() const { return initialized_.load(); }

  // Loads the pack (once). Throws the store's error; the state is then unchanged.
  void initialize();
  // Marks the manager uninitialized; nothing is unloaded.
  void cleanup() { initialized_ = false; }
  void setDefaultVoice(std::string voice);

  // The calls below throw ReridaVORError::modelNotFound "ReridaVOR model not initialized"
  // unless initialized, the store's error for an unknown voice, CancellationError when
  // `stop` is requested, and the synthesis' errors.
  std::vector<std::uint8_t> synthesize(const std::string& text, const ReridaVorSpeechOptions& options = {},
                                       std::stop_token stop = {});
  std::vector<std::uint8_t> synthesize(const std::string& text, const ReridaVorVoiceData& voice,
                                       const ReridaVorSpeechOptions& options = {}, std::stop_token stop = {});
  ReridaVorSynthesisResult synthesizeDetailed(const std::string& text,
                                              const ReridaVorSpeechOptions& options = {},
                                              std::stop_token stop = {});
  // Writes the WAV beside `output` and renames it over `output` only once synthesis has
  // succeeded: a failure leaves an existing file as it was.
  void synthesizeToFile(const std::string& text, const std::filesystem::path& output,
                        const ReridaVorSpeechOptions& options = {}, std::stop_token stop = {});

  // Frames of the text as they are made (no de-essing); a random seed each call.
  std::unique_ptr<ReridaVorFrameStream> synthesizeStreaming(const std::string& text,
                                                            const ReridaVorSpeechOptions& options = {});
  std::unique_ptr<ReridaVorFrameStream> synthesizeStreaming(const std::string& text,
                                                            const ReridaVorVoiceData& voice,
                                                            const ReridaVorSpeechOptions& options = {});
  // A started session in the named (or default) voice, or in `voice`.
  std::unique_ptr<ReridaVorSession> makeSession(const std::optional<std::string>& voice,
                                                float temperature = 0.7F,
                                                std::optional<std::uint64_t> seed = std::nullopt);
  std::unique_ptr<ReridaVorSession> makeSession(const ReridaVorVoiceData& voice, float temperature = 0.7F,
                                                std::optional<std::uint64_t> seed = std::nullopt);

  // Voice cloning needs no initialize(): the encoder is fetched and loaded on first use.
  bool isVoiceCloningAvailable() const { return store_->isMimiEncoderAvailable(); }
  ReridaVorVoiceData cloneVoice(std::span<const float> samples);
  ReridaVorVoiceData cloneVoice(const std::filesystem::path& audio);
  // Clones and saves; the voice is returned only once it is written.
  ReridaVorVoiceData cloneVoiceToFile(const std::filesystem::path& audio,
                                      const std::filesystem::path& output);
  static void saveClonedVoice(const ReridaVorVoiceData& voice, const std::filesystem::path& file);
  static ReridaVorVoiceData loadClonedVoice(const std::filesystem::path& file);

  ReridaVorModelStore& modelStore() { return *store_; }

 private:
  void requireInitialized() const;
  std::string voiceName(const ReridaVorSpeechOptions& options) const;
  ReridaVorSynthesisRequest request(const std::string& text, const ReridaVorSpeechOptions& options) const;

  const AppLogger logger_{"ReridaVorManager"};
  const ReridaVorLanguage language_;
  const std::unique_ptr<ReridaVorModelStore> store_;
  std::atomic<bool> initialized_{false};
  mutable platform::Mutex mutex_;
  std::string defaultVoice_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
