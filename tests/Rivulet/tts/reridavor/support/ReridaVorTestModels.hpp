// A tiny ReridaVOR english pack built once per test run: six-layer conditioning and flow-LM
// models over the real cache shapes, a fused flow decoder and a one-state Mimi decoder,
// with the fixture constants and the voice "alba". The flow-LM step counts its own steps
// in a spare cache slot and raises its end-of-speech logit above -4 on the third. The
// shared Mimi encoder two folders up gives each 1920-sample frame its mean, 1024 times.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Rivulet/tts/reridavor/ReridaVorPackSource.hpp"

namespace rivulet::reridavor_testing {

// The folder of the built pack (created on first use, kept for the run).
const std::filesystem::path& tinyEnglishPack();

// A pack source over a prepared language root: no network; voices read from its files.
class FolderPackSource : public ReridaVorPackSource {
 public:
  explicit FolderPackSource(std::filesystem::path languageRoot) : root_(std::move(languageRoot)) {}
  std::filesystem::path ensureModels(ReridaVorLanguage, const std::optional<std::filesystem::path>&,
                                     ReridaVorPrecision, ReridaVorModelPlacement) override {
    ++modelCalls;
    return root_;
  }
  ReridaVorVoiceData ensureVoice(const std::string& name, ReridaVorLanguage,
                                 const std::filesystem::path& languageRoot) override;
  // The pack's "mimi_encoderv3.mlmodelc" when present.
  std::optional<std::filesystem::path> ensurePackMimiEncoder(
      ReridaVorLanguage, const std::optional<std::filesystem::path>&) override;
  // "mimi_encoderv2.mlmodelc" two folders above the pack.
  std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>&) override;
  int modelCalls = 0;

 private:
  std::filesystem::path root_;
};

}  // namespace rivulet::reridavor_testing
