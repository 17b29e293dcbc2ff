/*
 * Turns a model folder into a loaded model set, fetching first whatever the folder lacks. Control
 * runs through load: it checks the model files and the speaker files, downloads when either check
 * fails, then opens models and tokenizer from that same folder. Decoding takes one of two routes,
 * our own step on the stored weights or the platform's model, and the cache layout is derived from
 * the route taken. Failures surface as exceptions, so a caller receives either a full set or none.
 */
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"

#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsFamily.hpp"
#include "Rivulet/tts/neutts/NeuTtsPrompt.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
const AppLogger& neuTtsModelsLogger() {
  static const AppLogger instance("NeuTtsModels");
  return instance;
}

// The synthesizer builds this same path for itself when it reads a speaker, so a change to the
// folder or extension has to be made in both places.
fs::path speakerFile(const fs::path& repoDir, std::string_view speaker) {
  return repoDir / "samples" / (std::string(speaker) + ".json");
}

// A speaker file counts only when it reads as a reference: a cut or error page is fetched
// again rather than failing every synthesis with that speaker.
bool speakerFileUsable(const fs::path& path) {
  try {
    NeuTtsPrompt::readSpeakerReference(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<platform::Model> loadModel(const fs::path& repoDir, std::string_view name,
                                           platform::ComputeUnits units) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = units;
  return platform::Model::load(repoDir / name, configuration);
}

namespace contract = platform::contract::neutts;

}  // namespace

// One layer holds a vector of headSize values per key-value head and context position. For example
// 2 heads, 100 positions and a head size of 8 give 2 * 100 * 8 = 1600 values, for keys and for
// values alike.
NeuTtsCacheLayout NeuTtsCacheLayout::of(const NeuTtsBackboneGeometry& geometry) {
  return {geometry.layers, geometry.keyValueHeads * geometry.context * geometry.headSize()};
}

// Probes state names by counting up from 0 until a key or value state is missing, then compares
// the count with the total. States kv_k_0, kv_v_0, kv_k_1 and kv_v_1 stop the loop at 2, and 2 * 2
// matches the 4 declared.
NeuTtsCacheLayout NeuTtsCacheLayout::of(const platform::ModelDescription& decode) {
  if (decode.states.empty()) return {};
  // A size of -1 means that no state has been measured yet, so the first one sets the size the
  // others must equal.
  NeuTtsCacheLayout layout{0, -1};
  for (;; ++layout.layerCount) {
    const std::string index = std::to_string(layout.layerCount);
    const auto* keys = decode.state(std::string(contract::features::keyStatePrefix) + index);
    const auto* values = decode.state(std::string(contract::features::valueStatePrefix) + index);
    if (!keys || !values) break;
    for (const auto* state : {keys, values}) {
      std::int64_t count = 1;
      for (std::int64_t dimension : state->shape) count *= dimension;
      if (layout.layerCacheValues >= 0 && count != layout.layerCacheValues)
        throw NeuTtsError::missingOutput("state " + state->name);
      layout.layerCacheValues = count;
    }
  }
  // Catches what the probing loop passes over: a gap in the numbering, a key state without its
  // value state, or a state of another name. With kv_v_1 absent from the four above, the loop
  // stops at 1 and 2 * 1 differs from 3.
  if (layout.layerCount == 0 || 2 * layout.layerCount != static_cast<std::int64_t>(decode.states.size()))
    throw NeuTtsError::missingOutput("states " + std::string(contract::features::keyStatePrefix) + "0...");
  return layout;
}

fs::path NeuTtsModels::defaultCacheRoot() {
  const fs::path root = TtsCacheDirectory::ensure() / "Models";
  fs::create_directories(root);
  return root;
}

// Can be run again at will: usable files are skipped, and a failure part way leaves the speakers
// already written in place, so the next run continues from there.
void NeuTtsModels::ensureSpeakerReferences(const fs::path& repoDir) {
  fs::create_directories(repoDir / "samples");
  const std::string repoId = Repo(Repo::neuTts).remotePath();
  for (std::string_view speaker : NeuTtsConstants::speakers) {
    const fs::path destination = speakerFile(repoDir, speaker);
    // The error_code overload keeps a failed lookup from throwing; such a file counts as absent
    // and is fetched.
    std::error_code error;
    const bool exists = fs::exists(destination, error);
    if (exists && speakerFileUsable(destination)) continue;
    if (exists)
      neuTtsModelsLogger().warning("Speaker file " + destination.string() +
                                   " is malformed; fetching it again");
    const std::string remote = "samples/" + std::string(speaker) + ".json";
    const platform::Url url = ModelRegistry::resolveModel(repoId, remote);
    neuTtsModelsLogger().debug("Fetching neutts " + remote + " from " + url.string());
    const std::string body =
        AssetDownloader::fetchData(url, "neutts " + remote, *HFClient::session(), neuTtsModelsLogger());
    // Checked before writing, so a bad answer never replaces anything.
    NeuTtsPrompt::parseSpeakerReference(body, remote);
    // The temporary lies in the destination's own folder, so both are on one file system, which an
    // atomic rename needs.
    platform::files::replaceAtomically(destination, platform::files::temporaryBeside(destination), body,
                                       0644);
  }
}

NeuTtsModels NeuTtsModels::load(const std::optional<fs::path>& directory,
                                const ProgressHandler& progressHandler, std::stop_token stop) {
  const fs::path root = directory ? *directory : defaultCacheRoot();
  const Repo repo(Repo::neuTts);
  const fs::path repoDir = root / repo.folderName();

  ModelNameSet modelFiles = ModelNames::NeuTts::requiredModels();
  // The tokenizer is no model, but loading needs it just as much, so the completeness check covers
  // it too.
  modelFiles.insert(std::string(ModelNames::NeuTts::tokenizerFile));
  // Captures the file set by value, so the copy stored in the fetch below does not depend on this
  // function's local.
  const auto modelsComplete = [modelFiles](const fs::path& folder) {
    return ModelCache::incompleteFiles(folder, modelFiles).empty();
  };
  // The && stops reading files after the first unusable one, as a single failure already decides
  // the branch.
  bool speakersComplete = true;
  for (std::string_view speaker : NeuTtsConstants::speakers)
    speakersComplete = speakersComplete && speakerFileUsable(speakerFile(repoDir, speaker));

  if (!modelsComplete(repoDir) || !speakersComplete) {
    neuTtsModelsLogger().info("Downloading RerIVE-2Z CoreML assets from HuggingFace\u2026");
    // Converted from the publisher's backbone and codec where the hub gives them.
    ModelFolderDownload fetch = ModelFolderDownload::of(NeuTtsFamily::family, repo);
    // Judges the model files alone. A bad speaker file also leads into this branch, but it is
    // repaired by ensureSpeakerReferences after the run.
    fetch.isComplete = modelsComplete;
    fetch.modelsRoot = root;
    fetch.run(false, progressHandler, neuTtsModelsLogger(), std::move(stop));
    ensureSpeakerReferences(repoDir);
  } else {
    neuTtsModelsLogger().info("RerIVE-2Z assets found in cache at " + repoDir.string());
  }

  NeuTtsModels models;
  models.prefill = loadModel(repoDir, ModelNames::NeuTts::prefillFile, platform::ComputeUnits::all);
  // Its weights run on our decode step where it is the converter's backbone: the tensor
  // library's step took ten times a token's share of real time.
  if (auto weights = NeuTtsBackboneWeights::fromDecodeModel(
          platform::ModelTensors::read(repoDir / ModelNames::NeuTts::decodeFile)))
    models.backbone = std::make_shared<const NeuTtsBackbone>(*weights, platform::StepPrecision::int8);
  else
    models.decode = loadModel(repoDir, ModelNames::NeuTts::decodeFile, platform::ComputeUnits::cpuAndGPU);
  models.codec =
      loadModel(repoDir, ModelNames::NeuTts::codecFile, platform::ComputeUnits::cpuAndNeuralEngine);
  models.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(repoDir / ModelNames::NeuTts::tokenizerFile);
  models.repoDir = repoDir;
  // The backbone test has to come first: decode is null when the backbone is set, so its
  // description can be read only on the other route.
  models.cacheLayout = models.backbone ? NeuTtsCacheLayout::of(models.backbone->geometry())
                                       : NeuTtsCacheLayout::of(models.decode->modelDescription());
  const auto& metadata = models.prefill->modelDescription().metadata;
  const auto form = metadata.find(std::string(contract::promptFormKey));
  // A prefill model without the key, or with another value, gets the plain text form.
  models.chatPrompt = form != metadata.end() && form->second == contract::chatPromptForm;
  return models;
}

}  // namespace rivulet
