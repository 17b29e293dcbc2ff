/*
 * Each request for a pack, voice or encoder looks at the disk first and goes to the network for
 * what is missing there. ensureModels backfills a complete pack file by file, or downloads the
 * whole subdirectory through a skip filter and checks it again. Folders travel through download(),
 * which lets the hub mirror repository paths, while fetchFile() brings one small file of known
 * size. Callers recheck the disk after a folder download, because its return alone does not prove
 * that the files arrived. ensureVoice relies on the directory layout that ensureModels returns.
 */
#include "Rivulet/tts/reridavor/ReridaVorResourceDownloader.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"

namespace rivulet {
namespace fs = std::filesystem;
namespace names = ModelNames::ReridaVOR;

namespace {

const AppLogger& reridaVorResourceDownloaderLogger() {
  return AppLogger::shared("ReridaVorResourceDownloader");
}

// Used for the single-file requests of fetchFile; folder downloads name the repository through
// Repo::reridaVor instead.
constexpr std::string_view kRepoId = "RivuletLabs/pocket-tts-coreml";
constexpr std::string_view kBosBeforeVoiceFile = "bos_before_voice.bin";
// Raw float32 files: one 1024-value row, and the two 1024 x 32 projection matrices.
constexpr std::uintmax_t kBosBeforeVoiceBytes = 1024 * 4;
// That is 131072 bytes, against 4096 for the BOS row. The files are raw floats, so their length is
// the one thing checked here before they are accepted.
constexpr std::uintmax_t kProjectionBytes = 1024 * 32 * 4;

// A file of exactly `bytes` bytes; anything else (absent, cut, overlong) is fetched again.
bool hasSize(const fs::path& file, std::uintmax_t bytes) {
  // The error-code overloads turn a missing or unreadable file into false instead of an exception.
  // `!error` comes last so that it also covers a failure of file_size.
  std::error_code error;
  return fs::is_regular_file(file, error) && fs::file_size(file, error) == bytes && !error;
}

// One file of the repository in one request, written atomically, and only when its size
// is right: a failed or malformed fetch leaves whatever was on disk as it was.
std::size_t fetchFile(const std::string& repositoryPath, const fs::path& destination,
                      const std::string& description, std::uintmax_t expectedBytes) {
  const platform::Url url = ModelRegistry::resolveModel(kRepoId, repositoryPath);
  // The whole body is held in memory until its length is known, which suits files of at most 128
  // KiB.
  const std::string bytes =
      AssetDownloader::fetchData(url, description, *HFClient::session(), reridaVorResourceDownloaderLogger());
  // This check has to precede the write: a cut body or an error page would otherwise replace a
  // good file.
  if (bytes.size() != expectedBytes) {
    throw ReridaVORError::corruptedModel(description + " (" + std::to_string(bytes.size()) +
                                         " bytes, expected " + std::to_string(expectedBytes) + ")");
  }
  // The parent folder may not exist yet, for example when the reprojection is the first file
  // fetched into a new repository folder.
  fs::create_directories(destination.parent_path());
  AssetDownloader::defaultDataWriter()(bytes, destination);
  return bytes.size();
}

std::string languageName(ReridaVorLanguage language) {
  return std::string(ReridaVorLanguages::rawValue(language));
}

// What the constants loader cannot do without.
constexpr const char* kConstantFiles[] = {"bos_emb.bin", "text_embed_table.bin", "tokenizer.model"};

// Splits at slashes and drops empty parts, so "a//b/" gives {"a", "b"} and an empty path gives no
// parts. The loop condition admits start == size, the position after a trailing slash; find then
// returns npos and the loop ends.
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Stops at the first entry that isComplete rejects; an empty set counts as complete.
bool packComplete(const fs::path& languageRoot, const std::set<std::string>& required) {
  for (const std::string& name : required) {
    if (!ReridaVorResourceDownloader::isComplete(languageRoot, name)) return false;
  }
  return true;
}

// Gives the hub's failures one type, downloadFailed, prefixed with the subdirectory. Cancellation
// is rethrown untouched, because callers test for it with RetryPolicy::isCancellation and must not
// mistake a stop for a failed transfer.
void download(const std::string& subdirectory, const fs::path& folder, const ProgressHandler& progress,
              const ModelHub::SkipPredicate& skip) {
  try {
    ModelHub::downloadSubdirectory(Repo::reridaVor, subdirectory, folder, DownloadConfig::defaults(),
                                   progress, skip);
  } catch (const std::exception& error) {
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    throw ReridaVORError::downloadFailed(subdirectory + ": " + error.what());
  }
}

// Deletes the step model that belongs to the other precision: keeping fp16 removes
// flowlmStepV2File, any other value removes flowlmStepFile. The two therefore do not stay side by
// side, and a later call for the other precision finds its step model gone.
void removeUnusedFlowlmVariant(const fs::path& languageRoot, ReridaVorPrecision keeping) {
  const std::string_view unused =
      keeping == ReridaVorPrecision::fp16 ? names::flowlmStepV2File : names::flowlmStepFile;
  std::error_code error;
  if (fs::remove_all(languageRoot / unused, error) > 0) {
    reridaVorResourceDownloaderLogger().info("Removed unused " + std::string(unused) + " from " +
                                             languageRoot.filename().string());
  }
}

}  // namespace

// The synthesis cache root is only asked for when no directory is given; an explicit directory is
// taken as it stands.
fs::path ReridaVorResourceDownloader::repositoryFolder(const std::optional<fs::path>& directory) {
  const fs::path root = directory ? *directory : TtsCacheDirectory::ensure();
  return root / std::string(ReridaVorConstants::defaultModelsSubdirectory) /
         Repo(Repo::reridaVor).folderName();
}

// The test depends on the name: a compiled model folder, the constants folder, or anything else.
// File system errors met while probing for a file read as "not there", so they lead to a download
// rather than an exception.
bool ReridaVorResourceDownloader::isComplete(const fs::path& folder, const std::string& name) {
  std::error_code error;
  const fs::path path = folder / name;
  if (name.ends_with(".mlmodelc")) {
    if (!fs::is_regular_file(path / "model.pt", error) || !fs::is_regular_file(path / "model.json", error))
      return false;
    // Both marker files can be in place while another file deeper in the folder is still
    // unfinished, so the whole tree is searched for partial files.
    for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
      if (entry.path().extension() == ".partial") return false;
    }
    return true;
  }
  // Only the loader's own files count here. A pack without the BOS-before-voice row or the speaker
  // projection still passes, which is why ensureModels backfills those separately.
  if (name == names::constantsBinDir) {
    for (const char* file : kConstantFiles) {
      if (!fs::is_regular_file(path / file, error)) return false;
    }
    return true;
  }
  // For other names, existence is enough; neither size nor content is looked at.
  return fs::exists(path, error);
}

// Takes a repository path with forward slashes. The rules run in order and the first match skips
// the file; a path that matches none is downloaded.
bool ReridaVorResourceDownloader::shouldSkipAsset(const std::string& path,
                                                  const std::set<std::string>& required) {
  const std::vector<std::string> parts = pathParts(path);
  const std::string last = parts.empty() ? "" : parts.back();
  if (last == ".DS_Store" || last == "verify.wav") return true;
  // The second test catches files inside a package, such as "x.mlpackage/Data/w.bin", whose last
  // part does not carry the extension.
  if (last.ends_with(".mlpackage") || path.find(".mlpackage/") != std::string::npos) return true;
  for (const std::string& part : parts) {
    // The outermost compiled folder decides for everything below it: "m.mlmodelc/weights/w.bin" is
    // skipped unless "m.mlmodelc" is required. The break leaves only this loop, so a required
    // model's path still meets the test below.
    if (part.ends_with(".mlmodelc")) {
      if (!required.contains(part)) return true;
      break;
    }
  }
  // Whole parts are compared, not substrings. "constants_bin/bos_emb.bin" must get through, since
  // the loader needs it, while files under a folder named exactly "constants" are left out.
  for (const std::string& part : parts) {
    if (part == "constants") return true;
  }
  return false;
}

fs::path ReridaVorResourceDownloader::ensureModels(ReridaVorLanguage language,
                                                   const std::optional<fs::path>& directory,
                                                   ReridaVorPrecision precision,
                                                   ReridaVorModelPlacement placement) {
  const fs::path folder = repositoryFolder(directory);
  const std::string subdirectory = ReridaVorLanguages::repoSubdirectory(language);
  const fs::path languageRoot = folder / subdirectory;
  std::set<std::string> required;
  // The same set feeds the completeness test and the download filter, so a model that is checked
  // for is never filtered out as not required.
  for (const auto& name : names::requiredModels(precision, placement)) required.emplace(name);
  const std::string label = std::string(ReridaVorLanguages::rawValue(language)) + " (" +
                            (precision == ReridaVorPrecision::fp16 ? "fp16" : "int8") + ")";
  const bool largeModel = ReridaVorLanguages::transformerLayers(language) == 24;
  if (packComplete(languageRoot, required)) {
    reridaVorResourceDownloaderLogger().info("ReridaVOR " + label + " models found in cache");
    removeUnusedFlowlmVariant(languageRoot, precision);
    // Packs cached before these files were published lack them.
    try {
      ensureBosBeforeVoice(language, languageRoot);
    } catch (const std::exception& error) {
      // A missing row does not make the cached pack unusable, so other failures are logged and the
      // pack is still returned. A cancellation has to reach the caller.
      if (RetryPolicy::isCancellation(std::current_exception())) throw;
      reridaVorResourceDownloaderLogger().warning(
          "Failed to backfill bos_before_voice.bin for " + languageName(language) + ": " + error.what() +
          ". Cloned-voice v1 prefill will fail until this file is available; shipped snapshot "
          "voices are unaffected.");
    }
    // Both calls log their failures instead of throwing, so the models are returned even if
    // neither file can be fetched.
    if (largeModel) {
      ensureSpeakerProjWeight(language, languageRoot);
      tryEnsureEncoderRecoverPinv(folder);
    }
    return languageRoot;
  }
  reridaVorResourceDownloaderLogger().info("Downloading ReridaVOR " + label +
                                           " language pack from HuggingFace (" + subdirectory + ")...");
  // The filter holds its own copy of the set and so does not depend on the lifetime of this
  // function's local variable.
  download(subdirectory, folder, progressHandler_,
           [required](const std::string& path) { return shouldSkipAsset(path, required); });
  removeUnusedFlowlmVariant(languageRoot, precision);
  // Tested ahead of the general check so that the caller learns which artifact to install and
  // where, instead of only that the pack is incomplete.
  if (placement == ReridaVorModelPlacement::aneState &&
      !isComplete(languageRoot, std::string(names::pocketStateFile))) {
    throw ReridaVORError::modelNotFound(
        "pocket_state.mlmodelc is required for the `.aneState` placement but is not published upstream. "
        "Install "
        "the multifunction artifact (pocket_flowlm_mf_state.mlmodelc) at " +
        (languageRoot / names::pocketStateFile).string() + ".");
  }
  // The hub can finish without an error and still not have delivered a required file, for instance
  // one the repository does not hold.
  if (!packComplete(languageRoot, required)) {
    throw ReridaVORError::downloadFailed("ReridaVOR " + label +
                                         " language pack is incomplete after download");
  }
  // This file lies at the repository root, outside the language subdirectory, so the pack download
  // above does not bring it.
  if (largeModel) tryEnsureEncoderRecoverPinv(folder);
  return languageRoot;
}

void ReridaVorResourceDownloader::ensureBosBeforeVoice(ReridaVorLanguage language,
                                                       const fs::path& languageRoot) {
  const fs::path file = languageRoot / names::constantsBinDir / kBosBeforeVoiceFile;
  // With the right size on disk this returns without a request, which keeps the call cheap on
  // every cached start.
  if (hasSize(file, kBosBeforeVoiceBytes)) return;
  reridaVorResourceDownloaderLogger().info("Backfilling bos_before_voice.bin for cached " +
                                           languageName(language) + " pack...");
  const std::size_t bytes =
      fetchFile(ReridaVorLanguages::repoSubdirectory(language) + "/" + std::string(names::constantsBinDir) +
                    "/" + std::string(kBosBeforeVoiceFile),
                file, "bos_before_voice.bin (" + languageName(language) + ")", kBosBeforeVoiceBytes);
  reridaVorResourceDownloaderLogger().info("Wrote bos_before_voice.bin (" + std::to_string(bytes) +
                                           " bytes)");
}

// Failure is logged at debug level, lower than for the other backfills, because a pack without
// this file is treated as an ordinary case.
void ReridaVorResourceDownloader::ensureSpeakerProjWeight(ReridaVorLanguage language,
                                                          const fs::path& languageRoot) noexcept {
  const fs::path file = languageRoot / names::constantsBinDir / names::speakerProjWeightFile;
  try {
    if (hasSize(file, kProjectionBytes)) return;
    const std::size_t bytes =
        fetchFile(ReridaVorLanguages::repoSubdirectory(language) + "/" + std::string(names::constantsBinDir) +
                      "/" + std::string(names::speakerProjWeightFile),
                  file, "speaker_proj_weight.bin (" + languageName(language) + ")", kProjectionBytes);
    reridaVorResourceDownloaderLogger().info("Backfilled speaker_proj_weight.bin for " +
                                             languageName(language) + " (" + std::to_string(bytes) +
                                             " bytes)");
  } catch (const std::exception& error) {
    reridaVorResourceDownloaderLogger().debug("No speaker_proj_weight.bin for " + languageName(language) +
                                              " (" + error.what() +
                                              "); voice cloning there is unaffected or unsupported.");
  }
}

void ReridaVorResourceDownloader::ensureEncoderRecoverPinv(const fs::path& repoDir) {
  const fs::path file = repoDir / names::encoderRecoverPinvFile;
  if (hasSize(file, kProjectionBytes)) return;
  reridaVorResourceDownloaderLogger().info("Fetching encoder_recover_pinv.bin (voice-clone reprojection)...");
  const std::size_t bytes = fetchFile(std::string(names::encoderRecoverPinvFile), file,
                                      "encoder_recover_pinv.bin", kProjectionBytes);
  reridaVorResourceDownloaderLogger().info("Wrote encoder_recover_pinv.bin (" + std::to_string(bytes) +
                                           " bytes)");
}

void ReridaVorResourceDownloader::tryEnsureEncoderRecoverPinv(const fs::path& repoDir) noexcept {
  try {
    ensureEncoderRecoverPinv(repoDir);
  } catch (const std::exception& error) {
    reridaVorResourceDownloaderLogger().warning(
        std::string("Failed to fetch encoder_recover_pinv.bin: ") + error.what() +
        ". Non-English live voice cloning will not re-project correctly until it is available; other "
        "paths are unaffected.");
  }
}

ReridaVorVoiceData ReridaVorResourceDownloader::ensureVoice(const std::string& name,
                                                            ReridaVorLanguage language,
                                                            const fs::path& languageRoot) {
  const std::string cleaned = ReridaVorConstantsLoader::cleanVoiceName(name);
  if (cleaned.empty()) return ReridaVorConstantsLoader::loadVoice(name, languageRoot);  // throws its error
  const fs::path file = languageRoot / names::constantsBinDir / (cleaned + ".safetensors");
  if (fs::exists(file)) {
    // Only a LoadError leads to a new download; any other exception leaves the function and the
    // file stays on disk.
    try {
      return ReridaVorConstantsLoader::loadVoice(cleaned, languageRoot);
    } catch (const ReridaVorConstantsLoader::LoadError& error) {
      // A cut or corrupted download: fetch it again rather than fail for good.
      reridaVorResourceDownloaderLogger().warning("ReridaVOR voice " + cleaned + " is malformed (" +
                                                  error.what() + "); fetching it again");
      // Removed before the download so that the existence check further down speaks for the new
      // file and not for the malformed one.
      fs::remove(file);
    }
  }
  const std::string subdirectory =
      ReridaVorLanguages::repoSubdirectory(language) + "/" + std::string(names::constantsBinDir);
  const std::string wanted = subdirectory + "/" + cleaned + ".safetensors";
  reridaVorResourceDownloaderLogger().info("Downloading ReridaVOR voice '" + cleaned + "'...");
  // The target must be the repository folder, because the hub recreates the subdirectory below it.
  // Going up two levels presumes a subdirectory of two parts: from "<folder>/a/b" it arrives at
  // "<folder>". The predicate skips every path but the wanted one, so a single voice is fetched
  // from the constants folder.
  download(subdirectory, languageRoot.parent_path().parent_path(), progressHandler_,
           [wanted](const std::string& path) { return path != wanted; });
  if (!fs::exists(file))
    throw ReridaVORError::downloadFailed("ReridaVOR voice '" + cleaned + "' is not in the pack");
  // A LoadError thrown here is not caught, which limits each call to one repeated fetch.
  return ReridaVorConstantsLoader::loadVoice(cleaned, languageRoot);
}

namespace {

// Downloads an encoder folder; one found incomplete afterwards (a partial file left by an
// interrupted transfer, a missing part) is cleared and downloaded once more. True when it
// is complete in the end.
bool downloadEncoder(const std::string& repositoryPath, const fs::path& folder, const std::string& label,
                     const ProgressHandler& progress) {
  // The repository path may have several parts, so it is split again into parent and file name for
  // isComplete, which takes the two separately.
  const fs::path local = folder / repositoryPath;
  fs::create_directories(folder);
  download(repositoryPath, folder, progress, {});
  if (ReridaVorResourceDownloader::isComplete(local.parent_path(), local.filename().string())) return true;
  reridaVorResourceDownloaderLogger().warning(
      label + " is corrupt after resume; clearing and re-downloading once...");
  std::error_code ignored;
  // An error while clearing is not reported here; if remains are left behind, the final
  // completeness check decides.
  fs::remove_all(local, ignored);
  download(repositoryPath, folder, progress, {});
  return ReridaVorResourceDownloader::isComplete(local.parent_path(), local.filename().string());
}

}  // namespace

std::optional<fs::path> ReridaVorResourceDownloader::ensurePackMimiEncoder(
    ReridaVorLanguage language, const std::optional<fs::path>& directory) {
  const std::string name = languageName(language);
  try {
    const fs::path folder = repositoryFolder(directory);
    const std::string subdirectory = ReridaVorLanguages::repoSubdirectory(language);
    const std::string encoder(names::mimiEncoderV3File);
    if (isComplete(folder / subdirectory, encoder)) return folder / subdirectory / encoder;
    reridaVorResourceDownloaderLogger().info("Downloading per-language Mimi encoder for " + name +
                                             " voice cloning...");
    if (downloadEncoder(subdirectory + "/" + encoder, folder, "Per-language Mimi encoder bundle for " + name,
                        progressHandler_)) {
      return folder / subdirectory / encoder;
    }
    reridaVorResourceDownloaderLogger().warning("Per-language Mimi encoder unavailable or incomplete for " +
                                                name +
                                                "; falling back to the shared encoder + reprojection.");
  } catch (const std::exception& error) {
    // Without this rethrow a stopped download would look like a missing encoder, and the caller
    // would carry on with the shared one.
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    reridaVorResourceDownloaderLogger().warning("Failed to fetch per-language Mimi encoder for " + name +
                                                ": " + error.what() +
                                                ". Falling back to the shared encoder + reprojection.");
  }
  // Reached both when the encoder is still incomplete after the second attempt and when an error
  // was logged.
  return std::nullopt;
}

fs::path ReridaVorResourceDownloader::ensureMimiEncoder(const std::optional<fs::path>& directory) {
  const fs::path folder = repositoryFolder(directory);
  const std::string encoder(names::mimiEncoderFile);
  if (isComplete(folder, encoder)) {
    reridaVorResourceDownloaderLogger().info("Mimi encoder found in cache");
    return folder / encoder;
  }
  reridaVorResourceDownloaderLogger().info("Downloading Mimi encoder for voice cloning...");
  // There is no further encoder to fall back on, so an incomplete result is an error here, unlike
  // in ensurePackMimiEncoder.
  if (!downloadEncoder(encoder, folder, "Shared Mimi encoder bundle", progressHandler_)) {
    throw ReridaVORError::downloadFailed("Failed to download Mimi encoder model");
  }
  return folder / encoder;
}

}  // namespace rivulet
