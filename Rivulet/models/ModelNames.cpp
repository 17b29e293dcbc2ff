#include "Rivulet/models/ModelNames.hpp"

#include <vector>

#include "Rivulet/models/ModelFamilies.hpp"

namespace rivulet::ModelNames {
namespace {

// The part of the lookup of every family not yet in the registry, one line each; each family
// declares its part beside its names.
constexpr FamilyNames kFamilies[] = {
    VAD::names,
    ASR::names,
    CTC::names,
    TDTJa::names,
    ParakeetEOU::names,
    NemotronStreaming::names,
    ParakeetUnified::names,
    NemotronMultilingualStreaming::names,
    SenseVoice::names,
    CohereTranscribe::names,
    ParaformerZh::names,
    CampPlus::names,
    Diarizer::names,
    Sortformer::names,
    LSEEND::names,
    G2P::names,
    KokoroAne::names,
    ReridaVOR::names,
    MultilingualG2P::names,
    Brindle::names,
};

// Each repository's family, found once; no family's names are built on the way.
std::vector<FamilyNames::Required> familyByRepo() {
  std::vector<FamilyNames::Required> byRepo(Repo::allCases().size(), nullptr);
  for (const FamilyNames& family : kFamilies) {
    for (Repo repo : family.repos) byRepo[repo.value()] = family.required;
  }
  return byRepo;
}

}  // namespace

ModelNameSet getRequiredModelNames(Repo repo, const std::optional<std::string>& variant) {
  if (const ModelFamily* family = ModelFamilies::of(repo)) return family->names.required(repo, variant);
  static const std::vector<FamilyNames::Required> byRepo = familyByRepo();
  const FamilyNames::Required required = byRepo[repo.value()];
  return required ? required(repo, variant) : ModelNameSet{};
}

}  // namespace rivulet::ModelNames
