#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"

#include <sys/stat.h>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorResourceDownloader.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace fs = std::filesystem;

ReridaVorManager::ReridaVorManager(std::string defaultVoice, ReridaVorLanguage language,
                                   std::optional<fs::path> directory, ReridaVorPrecision precision,
                                   ReridaVorModelPlacement placement,
                                   std::shared_ptr<ReridaVorPackSource> source)
    : language_(language),
      store_(std::make_unique<ReridaVorModelStore>(
          language, std::move(directory), precision, placement,
          source ? std::move(source) : std::make_shared<ReridaVorResourceDownloader>())),
      defaultVoice_(std::move(defaultVoice)) {}

void ReridaVorManager::initialize() {
  store_->loadIfNeeded();
  initialized_ = true;
  logger_.notice("ReridaVorManager initialized");
}

void ReridaVorManager::setDefaultVoice(std::string voice) {
  platform::MutexLock lock(mutex_);
  defaultVoice_ = std::move(voice);
}

void ReridaVorManager::requireInitialized() const {
  if (!initialized_) throw ReridaVORError::modelNotFound("ReridaVOR model not initialized");
}

std::string ReridaVorManager::voiceName(const ReridaVorSpeechOptions& options) const {
  if (options.voice) return *options.voice;
  platform::MutexLock lock(mutex_);
  return defaultVoice_;
}

ReridaVorSynthesisRequest ReridaVorManager::request(const std::string& text,
                                                    const ReridaVorSpeechOptions& options) const {
  return {text, options.temperature, std::nullopt, options.maxTokensPerChunk, language_};
}

ReridaVorSynthesisResult ReridaVorManager::synthesizeDetailed(const std::string& text,
                                                              const ReridaVorSpeechOptions& options,
                                                              std::stop_token stop) {
  requireInitialized();
  const ReridaVorVoiceData voice = store_->voiceData(voiceName(options));
  return ReridaVorSynthesizer::synthesize(*store_, voice, request(text, options), options.deEss,
                                          std::move(stop));
}

std::vector<std::uint8_t> ReridaVorManager::synthesize(const std::string& text,
                                                       const ReridaVorSpeechOptions& options,
                                                       std::stop_token stop) {
  return synthesizeDetailed(text, options, std::move(stop)).audio;
}

std::vector<std::uint8_t> ReridaVorManager::synthesize(const std::string& text,
                                                       const ReridaVorVoiceData& voice,
                                                       const ReridaVorSpeechOptions& options,
                                                       std::stop_token stop) {
  requireInitialized();
  return ReridaVorSynthesizer::synthesize(*store_, voice, request(text, options), options.deEss,
                                          std::move(stop))
      .audio;
}

std::unique_ptr<ReridaVorFrameStream> ReridaVorManager::synthesizeStreaming(
    const std::string& text, const ReridaVorSpeechOptions& options) {
  requireInitialized();
  return ReridaVorSynthesizer::synthesizeStreaming(*store_, store_->voiceData(voiceName(options)),
                                                   request(text, options));
}

std::unique_ptr<ReridaVorFrameStream> ReridaVorManager::synthesizeStreaming(
    const std::string& text, const ReridaVorVoiceData& voice, const ReridaVorSpeechOptions& options) {
  requireInitialized();
  return ReridaVorSynthesizer::synthesizeStreaming(*store_, voice, request(text, options));
}

std::unique_ptr<ReridaVorSession> ReridaVorManager::makeSession(const std::optional<std::string>& voice,
                                                                float temperature,
                                                                std::optional<std::uint64_t> seed) {
  requireInitialized();
  ReridaVorSpeechOptions options;
  options.voice = voice;
  return ReridaVorSynthesizer::makeSession(*store_, store_->voiceData(voiceName(options)), temperature, seed,
                                           language_);
}

std::unique_ptr<ReridaVorSession> ReridaVorManager::makeSession(const ReridaVorVoiceData& voice,
                                                                float temperature,
                                                                std::optional<std::uint64_t> seed) {
  requireInitialized();
  return ReridaVorSynthesizer::makeSession(*store_, voice, temperature, seed, language_);
}

void ReridaVorManager::synthesizeToFile(const std::string& text, const fs::path& output,
                                        const ReridaVorSpeechOptions& options, std::stop_token stop) {
  const std::vector<std::uint8_t> wav = synthesize(text, options, std::move(stop));
  const std::string_view bytes(reinterpret_cast<const char*>(wav.data()), wav.size());
  platform::files::replaceAtomically(output, platform::files::temporaryBeside(output), bytes, 0644);
  logger_.notice("Saved synthesized audio to: " + output.filename().string());
}

ReridaVorVoiceData ReridaVorManager::cloneVoice(std::span<const float> samples) {
  store_->loadMimiEncoderIfNeeded();
  return store_->cloneVoice(samples);
}

ReridaVorVoiceData ReridaVorManager::cloneVoice(const fs::path& audio) {
  store_->loadMimiEncoderIfNeeded();
  return store_->cloneVoice(audio);
}

ReridaVorVoiceData ReridaVorManager::cloneVoiceToFile(const fs::path& audio, const fs::path& output) {
  ReridaVorVoiceData voice = cloneVoice(audio);
  ReridaVorVoiceCloner::saveVoice(voice, output);
  return voice;
}

void ReridaVorManager::saveClonedVoice(const ReridaVorVoiceData& voice, const fs::path& file) {
  ReridaVorVoiceCloner::saveVoice(voice, file);
}

ReridaVorVoiceData ReridaVorManager::loadClonedVoice(const fs::path& file) {
  return ReridaVorVoiceCloner::loadVoice(file);
}

}  // namespace rivulet
