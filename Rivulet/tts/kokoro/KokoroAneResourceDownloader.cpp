/*
 * Works out where each model set, table and voice belongs under the cache folder, returns at once
 * for what is already there and fetches the rest through the hub session. Failures on required
 * files reach the caller as exceptions, while the optional ones are logged and turned into nullopt
 * or false. Presence is the only test of a cached file, so downloads written here go to a
 * temporary beside the destination and then replace it, and a broken transfer leaves nothing that
 * would pass as complete. The Mandarin and voice functions work inside a repository folder such as
 * ensureModels returns.
 */
#include "Rivulet/tts/kokoro/KokoroAneResourceDownloader.hpp"

#include <sys/stat.h>

#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelCacheMigrationCoordinator.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::KokoroAneResourceDownloader {

namespace fs = std::filesystem;
namespace contract = platform::contract;

namespace {

const AppLogger& kokoroAneResourceDownloaderLogger() {
  return AppLogger::shared("KokoroAneResourceDownloader");
}

// The error_code overload keeps a failed lookup from throwing: a path that cannot be examined
// counts as absent and the caller goes on to fetch it. A directory counts as present too, which
// the model bundle check in ensureMandarinG2pw can rely on.
bool isPresent(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A directory given by the caller stands in for the whole models folder: nothing is appended to it
// and it is not created here. Only the default location is created, with the throwing overload.
fs::path modelsFolder(const std::optional<fs::path>& directory) {
  if (directory) return *directory;
  const fs::path folder = TtsCacheDirectory::ensure() / modelsSubdirectory;
  fs::create_directories(folder);
  return folder;
}

// The closing parenthesis belongs to the text because callers open it in their log line. The
// division rounds down, so 522240 bytes give "510 KB)" and 1000 bytes give "0 KB)".
std::string kilobytes(std::size_t bytes) { return std::to_string(bytes / 1024) + " KB)"; }

// Fetches one remote file of the Kokoro repository and writes it atomically; returns the
// byte count.
std::size_t fetchAndCache(const fs::path& destination, const std::string& remotePath,
                          const std::string& label) {
  // The path is resolved against the same repository for tables and voice packs alike, so callers
  // must put any variant folder into remotePath. The whole body is held in memory, and a failed
  // fetch throws before the destination is touched.
  const platform::Url url = ModelRegistry::resolveModel(KokoroAneConstants::g2pRemoteRepo, remotePath);
  const std::string data =
      AssetDownloader::fetchData(url, label, *HFClient::session(), kokoroAneResourceDownloaderLogger());
  platform::files::replaceAtomically(destination, platform::files::temporaryBeside(destination), data, 0644);
  return data.size();
}

// Stops at the first missing name and looks at neither size nor content. An empty set counts as
// all present.
bool allPresent(const fs::path& folder, const ModelNameSet& files) {
  for (const std::string& file : files)
    if (!isPresent(folder / file)) return false;
  return true;
}

// What a conversion of the publisher's checkpoint makes: the stages and the vocabulary.
const ModelNameSet& convertedFiles() {
  // Built once, on the first call; initialization of a local static is thread-safe, so concurrent
  // callers can share the returned reference for the life of the program.
  static const ModelNameSet files = [] {
    ModelNameSet set = ModelNames::KokoroAne::requiredCoreMLModels();
    set.emplace(ModelNames::KokoroAne::vocab);
    return set;
  }();
  return files;
}

const ModelNameSet& requiredFiles(KokoroAneVariant variant) {
  // Without a default case the compiler can warn when a variant is added and not handled here. The
  // return after the switch serves only values outside the enumerators and treats them as English.
  switch (variant) {
    case KokoroAneVariant::english:
      return ModelNames::KokoroAne::requiredModels();
    case KokoroAneVariant::mandarin:
      return ModelNames::KokoroAne::requiredModelsZh();
    case KokoroAneVariant::japanese:
      return ModelNames::KokoroAne::requiredModelsJa();
  }
  return ModelNames::KokoroAne::requiredModels();
}

}  // namespace

fs::path ensureModels(KokoroAneVariant variant, const std::optional<fs::path>& directory,
                      const ProgressHandler& progressHandler, std::stop_token stop) {
  const fs::path models = modelsFolder(directory);
  const Repo repo = KokoroAneVariants::repo(variant);
  // Must come before the completeness check below: that check goes by file names alone and would
  // accept a cached set that still needs the repair.
  KokoroAneModelCacheMigrationCoordinator::shared().repairIfNeeded(repo, models, models / repo.folderName(),
                                                                   progressHandler);
  const std::string name(KokoroAneVariants::rawValue(variant));
  // The two predicates differ on purpose: a cached folder is complete when it holds the variant's
  // full required set, but a conversion is judged by the stages and the vocabulary alone, because
  // it brings no voices. The variant is captured by value, so the predicate does not depend on
  // this call's parameters.
  const ModelFolderDownload fetch{
      .repo = repo,
      .texts = {.present = "Kokoro models (" + name + ") found in cache at {folder}",
                .made = "Made {folder} from its public checkpoint",
                .downloading = "Downloading Kokoro models (" + name + ") from HuggingFace..."},
      .isComplete = [variant](const fs::path& folder) { return allPresent(folder, requiredFiles(variant)); },
      .modelsRoot = models,
      // The converter names the variant's folder inside the repository's.
      .conversionRoot = models / contract::kokoro::repositoryFolder,
      .isConverted = [](const fs::path& folder) { return allPresent(folder, convertedFiles()); }};
  return fetch.run(false, progressHandler, kokoroAneResourceDownloaderLogger(), std::move(stop));
}

fs::path ensureMandarinG2P(const fs::path& repoDirectory) {
  const fs::path folder = repoDirectory / KokoroAneConstants::g2pSubdir;
  // The throwing overload fits here, as the pinyin tables are required. The two optional Mandarin
  // functions below use the error_code form instead.
  fs::create_directories(folder);
  // Each table is checked by itself, so when the second fetch fails the first stays cached and the
  // next call asks only for the missing one.
  for (std::string_view name :
       {KokoroAneConstants::g2pPinyinPhrasesFile, KokoroAneConstants::g2pPinyinSingleFile}) {
    const std::string file(name);
    if (isPresent(folder / file)) continue;
    kokoroAneResourceDownloaderLogger().info("Downloading Mandarin G2P asset '" + file +
                                             "' from RivuletLabs/kokoro-82m-coreml/ANE-zh/assets/...");
    const std::size_t size =
        fetchAndCache(folder / file, std::string(KokoroAneConstants::g2pRemoteSubdir) + "/" + file,
                      "Mandarin G2P asset " + file);
    kokoroAneResourceDownloaderLogger().info("Cached " + file + " (" + kilobytes(size));
  }
  return folder;
}

// All three tables or nothing: the folder is returned only after the loop has seen or fetched each
// of them. Tables cached before a failure stay on disk, so a later call resumes with the missing
// ones.
std::optional<fs::path> ensureMandarinJiebaHmm(const fs::path& repoDirectory) {
  const fs::path folder = repoDirectory / KokoroAneConstants::g2pSubdir;
  std::error_code error;
  // A folder that cannot be created must not stop synthesis for an optional asset, so the error is
  // taken as a value and answered with nullopt.
  fs::create_directories(folder, error);
  if (error) {
    kokoroAneResourceDownloaderLogger().warning("Could not create jieba HMM cache dir: " + error.message());
    return std::nullopt;
  }
  for (std::string_view name : {KokoroAneConstants::jiebaHmmStartFile, KokoroAneConstants::jiebaHmmTransFile,
                                KokoroAneConstants::jiebaHmmEmitFile}) {
    const std::string file(name);
    if (isPresent(folder / file)) continue;
    kokoroAneResourceDownloaderLogger().info("Downloading jieba HMM asset '" + file +
                                             "' from RivuletLabs/kokoro-82m-coreml/ANE-zh/assets/...");
    // The try block covers the write as well as the fetch, so a full disk disables the
    // segmentation tables just as an unreachable host does.
    try {
      const std::size_t size =
          fetchAndCache(folder / file, std::string(KokoroAneConstants::g2pRemoteSubdir) + "/" + file,
                        "jieba HMM asset " + file);
      kokoroAneResourceDownloaderLogger().info("Cached " + file + " (" + kilobytes(size));
    } catch (const std::exception& failure) {
      kokoroAneResourceDownloaderLogger().warning("Jieba HMM asset '" + file + "' unavailable (" +
                                                  failure.what() + "); HMM segmentation disabled.");
      return std::nullopt;
    }
  }
  return folder;
}

// Two kinds of asset are handled differently: the text files are fetched when missing, while the
// model bundle is only looked for. A folder is returned only when all three are there.
std::optional<fs::path> ensureMandarinG2pw(const fs::path& repoDirectory) {
  const fs::path folder = repoDirectory / KokoroAneConstants::g2pwSubdir;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    kokoroAneResourceDownloaderLogger().info(
        "g2pW assets unavailable (could not create cache dir: " + error.message() + ")");
    return std::nullopt;
  }
  for (std::string_view name :
       {KokoroAneConstants::g2pwVocabFile, KokoroAneConstants::g2pwPolyphonicCharsFile}) {
    const std::string file(name);
    if (isPresent(folder / file)) continue;
    try {
      const std::size_t size =
          fetchAndCache(folder / file, std::string(KokoroAneConstants::g2pwRemoteSubdir) + "/" + file,
                        "Mandarin g2pW asset " + file);
      kokoroAneResourceDownloaderLogger().info("Cached " + file + " (" + kilobytes(size));
    } catch (const std::exception& failure) {
      kokoroAneResourceDownloaderLogger().info("g2pW asset '" + file + "' unavailable (" + failure.what() +
                                               ") \u2014 Mandarin G2P will run dict-only");
      return std::nullopt;
    }
  }
  // Checked last, so the text files may already be cached when this answers nullopt. Once the
  // bundle is in place, the next call succeeds without fetching them again.
  const fs::path model = folder / KokoroAneConstants::g2pwModelBundle;
  if (!isPresent(model)) {
    kokoroAneResourceDownloaderLogger().info("g2pW CoreML bundle missing at " + model.string() +
                                             " \u2014 Mandarin G2P will run dict-only");
    return std::nullopt;
  }
  return folder;
}

std::optional<fs::path> ensureEnglishLexicon(const std::optional<fs::path>& directory) {
  // The try block starts before the folder is worked out, so that file system errors from
  // modelsFolder and create_directories also end in nullopt and not in an exception.
  try {
    const fs::path folder = modelsFolder(directory) / "kokoro";
    fs::create_directories(folder);
    const fs::path file = folder / "us_lexicon_cache.json";
    if (isPresent(file)) return folder;
    const platform::Url url =
        ModelRegistry::resolveModel(KokoroAneConstants::g2pRemoteRepo, "us_lexicon_cache.json");
    // The presence check above already returned for an existing file; skipIfExists covers one that
    // another caller wrote in the meantime.
    AssetDownloader::ensure({.description = "us_lexicon_cache.json",
                             .remoteURL = url,
                             .destinationURL = file,
                             .skipIfExists = true,
                             .transferMode = AssetDownloader::DataMode{AssetDownloader::defaultDataWriter()}},
                            *HFClient::session(), kokoroAneResourceDownloaderLogger());
    return folder;
  } catch (const std::exception& failure) {
    kokoroAneResourceDownloaderLogger().warning(std::string("English lexicon cache unavailable (") +
                                                failure.what() + ") \u2014 falling back to BART G2P only");
    return std::nullopt;
  }
}

// Hands over the models folder itself, not its "kokoro" subfolder. Unlike ensureEnglishLexicon,
// nothing is caught here, so a failure reaches the caller.
void ensureG2PAssets(const std::optional<fs::path>& directory, const ProgressHandler& progressHandler) {
  EnglishFrontEndAssets::ensureG2PAssets(modelsFolder(directory), progressHandler,
                                         kokoroAneResourceDownloaderLogger(),
                                         "Downloading shared kokoro G2P assets from HuggingFace...");
}

// Goes by grapheme clusters and not bytes, so a character of several bytes is kept or dropped
// whole. Slashes, dots, spaces and hyphens fall away: "af_heart" stays as it is and "../af heart"
// becomes "afheart". Different inputs can therefore end in the same file name.
std::string sanitizedVoiceName(const std::string& voice) {
  std::string kept;
  for (const std::string& character : platform::unicode::graphemeClusters(voice))
    if (TtsTextCharacters::isLetter(character) || TtsTextCharacters::isNumber(character) || character == "_")
      kept += character;
  return kept;
}

fs::path ensureVoicePack(const std::string& voice, const fs::path& repoDirectory, KokoroAneVariant variant) {
  const std::string name = sanitizedVoiceName(voice);
  // Checked before any path is built; an empty name would otherwise ask for a file called just
  // ".bin". The message shows the name as the caller gave it.
  if (name.empty()) throw KokoroAneError::downloadFailed("Invalid voice name: " + voice);
  // The same relative path serves the local file and the remote one. The name "af_heart" gives
  // "voices/af_heart.bin" for a variant with the subfolder and "af_heart.bin" for one without.
  const std::string relative = (KokoroAneVariants::useVoicesSubdir(variant) ? "voices/" : "") + name + ".bin";
  const fs::path destination = repoDirectory / relative;
  if (isPresent(destination)) return destination;
  fs::create_directories(destination.parent_path());
  // False means nothing was written and the repository is tried next. Since that function turns
  // its failures into false, a download error the caller sees comes from the second fetch.
  if (fetchPublisherVoice(name, destination)) return destination;
  kokoroAneResourceDownloaderLogger().info("Downloading voice pack '" + name + "' (" +
                                           std::string(KokoroAneVariants::rawValue(variant)) +
                                           ") from HuggingFace...");
  // A variant that lives in a subfolder of the repository needs that folder in front of the remote
  // path. The local path leaves it out, because repoDirectory already points at the variant's own
  // folder.
  const std::optional<std::string> subPath = KokoroAneVariants::repo(variant).subPath();
  const std::string remote = subPath ? *subPath + "/" + relative : relative;
  const std::size_t size = fetchAndCache(destination, remote, name + " voice pack");
  kokoroAneResourceDownloaderLogger().info("Downloaded voice pack '" + name + "' (" + kilobytes(size));
  return destination;
}

// The voice goes into the URL and the log lines unchanged, so callers should pass a name already
// reduced by sanitizedVoiceName, as ensureVoicePack does.
bool fetchPublisherVoice(const std::string& voice, const fs::path& destination, std::string_view base) {
  // 510 rows of 256 floats at 4 bytes come to 522240 bytes. The cast on the first factor makes the
  // whole product a size_t.
  constexpr std::size_t voiceBytes = static_cast<std::size_t>(KokoroAneConstants::voicePackRows) *
                                     KokoroAneConstants::voicePackCols * sizeof(float);
  try {
    const std::string text = std::string(base) + voice + std::string(contract::kokoro::voiceSuffix);
    const std::optional<platform::Url> url = platform::Url::parse(text);
    // Thrown inside the try block, so a URL that cannot be parsed is logged and answered with
    // false, like a failed fetch.
    if (!url) throw ModelRegistry::Error(text);
    const std::string data = AssetDownloader::fetchData(*url, voice + " voice pack", *HFClient::session(),
                                                        kokoroAneResourceDownloaderLogger());
    // The length is the only check on the content, and it must come before the write: a wrong file
    // at the destination would count as present on every later call.
    if (data.size() != voiceBytes) {
      kokoroAneResourceDownloaderLogger().info("The publisher's voice '" + voice + "' holds " +
                                               std::to_string(data.size()) + " bytes, not a voice pack's " +
                                               std::to_string(voiceBytes));
      return false;
    }
    platform::files::replaceAtomically(destination, platform::files::temporaryBeside(destination), data,
                                       0644);
    kokoroAneResourceDownloaderLogger().info("Downloaded voice pack '" + voice + "' from the publisher");
    return true;
  } catch (const std::exception& failure) {
    kokoroAneResourceDownloaderLogger().info("The publisher's voice '" + voice + "' is not available (" +
                                             failure.what() + ")");
    return false;
  }
}

}  // namespace rivulet::KokoroAneResourceDownloader
