// Model file names of the speaker-embedding and diarization families, under the same
// conventions as ModelNamesRecognition.hpp.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/models/CompiledModelName.hpp"
#include "Rivulet/models/FixedFamily.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/models/SortformerConfig.hpp"
#include "Rivulet/models/SortformerVariant.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::ModelNames {

// CAM++ speaker embedding.
namespace CampPlus {
RIVULET_COMPILED_MODELS(platform::contract::campplus, preprocessor, model);
inline constexpr FixedFamily family{{Repo::campPlus}, {preprocessorFile, modelFile}};
inline const ModelNameSet& requiredModels() { return fixedNameSet<family>(); }
// Its part of the required-names lookup.
inline constexpr FamilyNames names = fixedFamilyNames<family>();
}  // namespace CampPlus

// Online diarizer: segmentation and speaker embedding.
namespace Diarizer {
RIVULET_COMPILED_MODELS(platform::contract::diarizer::online, segmentation, embedding);
const ModelNameSet& requiredModels();
inline constexpr Repo repos[] = {Repo::diarizer};
// The offline diarizer's set for its variant, else the online set.
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace Diarizer

namespace OfflineDiarizer {
namespace contractNames = platform::contract::diarizer::offline;
// The diarizer repository's variant that holds these files.
inline constexpr std::string_view variant = contractNames::variant;
RIVULET_COMPILED_MODELS(contractNames, segmentation, fbank, embedding, pldaRho);
inline constexpr std::string_view pldaParameters = platform::contract::diarizer::pldaParameters::file;
// Aliases of the four files above.
inline constexpr std::string_view segmentationPath = segmentationFile;
inline constexpr std::string_view fbankPath = fbankFile;
inline constexpr std::string_view embeddingPath = embeddingFile;
inline constexpr std::string_view pldaRhoPath = pldaRhoFile;
const ModelNameSet& requiredModels();
}  // namespace OfflineDiarizer

// Sortformer streaming and offline diarizers (variants in SortformerVariant.hpp).
namespace Sortformer {
inline constexpr std::string_view modelsSubdirectory = platform::contract::sortformer::fp16Folder;
inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultBundle = "v3/fp16/Sortformer_v2.1.mlmodelc";
inline constexpr std::string_view offlineModelName = platform::contract::sortformer::models::offlineV2_1;
// The published release the offline model is converted from.
inline constexpr std::string_view offlineRelease = platform::contract::sortformer::v21Version;

// The precision's folder, "/", the variant's name and ".mlmodelc".
std::string fileName(Variant variant, ModelPrecision precision = ModelPrecision::fp16);
std::string bundle(Variant variant, ModelPrecision precision = ModelPrecision::fp16);
// The file of the configuration's variant at its precision; nullopt without a variant.
std::optional<std::string> bundle(const SortformerConfig& config);
std::string offlineBundle(ModelPrecision precision);
// A copy of the variant's preset.
SortformerConfig defaultConfiguration(Variant variant);
// The preset and `config` agree in chunk span, FIFO and speaker-cache length.
bool isCompatible(Variant variant, const SortformerConfig& config);
// The fp16 file of every variant.
const ModelNameSet& requiredModels();
inline constexpr Repo repos[] = {Repo::sortformer};
// The variant as the one name, else every variant's fp16 file.
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace Sortformer

namespace LSEEND {
enum class Variant { ami, callhome, dihard2, dihard3 };
enum class StepSize { step100ms = 1, step200ms = 2, step300ms = 3, step400ms = 4, step500ms = 5 };

inline constexpr std::array<Variant, 4> kAllVariants = {Variant::ami, Variant::callhome, Variant::dihard2,
                                                        Variant::dihard3};
inline constexpr std::array<StepSize, 5> kAllStepSizes = {
    StepSize::step100ms, StepSize::step200ms, StepSize::step300ms, StepSize::step400ms, StepSize::step500ms};

inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStep = StepSize::step100ms;

// "ls_eend_ami", "ls_eend_ch", "ls_eend_dih2", "ls_eend_dih3" (also the description).
std::string_view name(Variant variant);
Repo repo(Variant variant);
// 1 to 5 gives a step; anything else nullopt.
std::optional<StepSize> stepSize(int rawValue);
// The raw value followed by "00ms".
std::string description(StepSize step);
// name + "_" + the step's description.
std::string name(Variant variant, StepSize step);
// The step's description, "/", name(variant, step), ".mlmodelc".
std::string fileName(Variant variant, StepSize step);
std::vector<std::string> bundle(Variant variant, StepSize step);
const std::vector<std::string>& defaultBundle();
// Every variant at every step: twenty names.
const ModelNameSet& requiredModels();
inline constexpr Repo repos[] = {Repo::lseendAmi, Repo::lseendCallHome, Repo::lseendDihard2,
                                 Repo::lseendDihard3};
// The variant + ".mlmodelc" as the one name, else every variant at every step.
ModelNameSet requiredNames(Repo repo, const std::optional<std::string>& variant);
// Its part of the required-names lookup.
inline constexpr FamilyNames names = {repos, &requiredNames};
}  // namespace LSEEND

}  // namespace rivulet::ModelNames
