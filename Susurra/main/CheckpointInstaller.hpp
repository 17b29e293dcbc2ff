// Makes a Whisper set from its public checkpoint: mirrors the checkpoint's hub folder (the
// files the converter reads) into a staging folder with the hub client, runs the model
// converter on it into the models directory, and removes the checkpoint once converted. The
// converter writes the set beside its folder and moves it into place only when complete, and
// whatever stops it is followed by removing its leftovers, so a failed install leaves no
// half-written set; a conversion stopped or killed keeps the mirror for the next attempt.
// Installs into one models directory take turns, in this process or in others (a lock file in
// that directory, held while a checkpoint is fetched and converted; a killed holder releases
// it). Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace susurra {

class CheckpointInstaller {
 public:
  struct Progress {
    enum class Phase { downloading, converting };
    Phase phase = Phase::downloading;
    double fraction = 0;       // of the whole install, 0.0 to 1.0
    double phaseFraction = 0;  // of the phase alone
  };

  // Where the checkpoint is mirrored while it downloads and converts.
  static std::filesystem::path stagingPath(const std::filesystem::path& modelsDirectory);

  // Whether `folder` holds a whole set: each of its three compiled models with its
  // archive and description.
  static bool holdsSet(const std::filesystem::path& folder);

  // Installs the catalogue model `model` into modelsDirectory/model and returns that folder;
  // after waiting for another install that left the whole set there, returns it as it is.
  // The hub is reached with the client's defaults (HF_ENDPOINT, the token of the
  // environment). Progress: fetching from 0.0 to 0.8 by the snapshot's fraction, converting
  // from 0.8 to 1.0. Throws CheckpointError(noCheckpoint) or, when no converter is found
  // (platform::ConverterProcess::find), CheckpointError(converterMissing) before any request,
  // the hub client's errors (the partial mirror stays for a resume),
  // platform::CancellationError, and CheckpointError(conversionFailed) with the converter's
  // message, or when the checkpoint holds another model (the set the converter made for it is
  // removed unless it was there before).
  // `onServerSilent` is called while nothing arrives from the hub for a while (the screens say
  // platform::kNothingArrivesText); the fetch goes on trying.
  static std::filesystem::path install(const std::string& model, const std::filesystem::path& modelsDirectory,
                                       const std::function<void(const Progress&)>& progress = {},
                                       std::stop_token stop = {},
                                       const std::function<void()>& onServerSilent = {});
};

}  // namespace susurra
