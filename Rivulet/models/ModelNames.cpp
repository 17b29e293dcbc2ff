#include "Rivulet/models/ModelNames.hpp"

#include <vector>

namespace rivulet::ModelNames {
namespace {

// Every family's part of the lookup, one line each; a family's table stays in its own file.
constexpr FamilyNames kFamilies[] = {
    fixedFamilyNames<VAD::family>(),
    {ASR::repos, ASR::requiredNames},
    fixedFamilyNames<CTC::family>(),
    fixedFamilyNames<TDTJa::family>(),
    fixedFamilyNames<ParakeetEOU::family>(),
    fixedFamilyNames<NemotronStreaming::family>(),
    variantFamilyNames<ParakeetUnified::repos, ParakeetUnified::requiredModels>(),
    fixedFamilyNames<NemotronMultilingualStreaming::family>(),
    variantFamilyNames<SenseVoice::repos, SenseVoice::requiredModels>(),
    {Canary::repos, Canary::requiredNames},
    fixedFamilyNames<CohereTranscribe::family>(),
    fixedFamilyNames<ParaformerZh::family>(),
    fixedFamilyNames<FsmnVad::family>(),
    fixedFamilyNames<CampPlus::family>(),
    {Diarizer::repos, Diarizer::requiredNames},
    {Sortformer::repos, Sortformer::requiredNames},
    {LSEEND::repos, LSEEND::requiredNames},
    fixedFamilyNames<G2P::family>(),
    {KokoroAne::repos, KokoroAne::requiredNames},
    oneSetFamilyNames<ReridaVOR::repos, ReridaVOR::requiredModels>(),
    fixedFamilyNames<MultilingualG2P::family>(),
    {StyleTTS2::repos, StyleTTS2::requiredNames},
    variantFamilyNames<Supertonic3::repos, Supertonic3::requiredFiles>(),
    fixedFamilyNames<NeuTts::family>(),
    variantFamilyNames<LuxTts::repos, LuxTts::requiredFiles>(),
    oneSetFamilyNames<Brindle::repos, Brindle::requiredModels>(),
};

// Each repository's family, found once; no family's names are built on the way.
std::vector<FamilyNames::Required> familyByRepo() {
  std::vector<FamilyNames::Required> byRepo(Repo::allCases().size(), nullptr);
  for (const FamilyNames& family : kFamilies) {
    for (Repo::Case repo : family.repos) byRepo[repo] = family.required;
  }
  return byRepo;
}

}  // namespace

ModelNameSet getRequiredModelNames(Repo repo, const std::optional<std::string>& variant) {
  static const std::vector<FamilyNames::Required> byRepo = familyByRepo();
  const FamilyNames::Required required = byRepo[repo.value()];
  return required ? required(repo, variant) : ModelNameSet{};
}

}  // namespace rivulet::ModelNames
