#include "Rivulet/models/ModelNames.hpp"

#include <vector>

namespace rivulet::ModelNames {
namespace {

// Every family's part of the lookup, one line each; a family's table stays in its own file.
constexpr FamilyNames (*kFamilies[])() = {
    fixedFamilyNames<VAD::family>,
    ASR::familyNames,
    fixedFamilyNames<CTC::family>,
    fixedFamilyNames<TDTJa::family>,
    fixedFamilyNames<ParakeetEOU::family>,
    fixedFamilyNames<NemotronStreaming::family>,
    ParakeetUnified::familyNames,
    fixedFamilyNames<NemotronMultilingualStreaming::family>,
    SenseVoice::familyNames,
    Canary::familyNames,
    fixedFamilyNames<CohereTranscribe::family>,
    fixedFamilyNames<ParaformerZh::family>,
    fixedFamilyNames<FsmnVad::family>,
    fixedFamilyNames<CampPlus::family>,
    Diarizer::familyNames,
    Sortformer::familyNames,
    LSEEND::familyNames,
    fixedFamilyNames<G2P::family>,
    KokoroAne::familyNames,
    ReridaVOR::familyNames,
    fixedFamilyNames<MultilingualG2P::family>,
    StyleTTS2::familyNames,
    Supertonic3::familyNames,
    fixedFamilyNames<NeuTts::family>,
    LuxTts::familyNames,
    Brindle::familyNames,
};

// Each repository's family, found once; no family's names are built on the way.
std::vector<FamilyNames::Required> familyByRepo() {
  std::vector<FamilyNames::Required> byRepo(Repo::allCases().size(), nullptr);
  for (auto registration : kFamilies) {
    const FamilyNames names = registration();
    for (Repo::Case repo : names.repos) byRepo[repo] = names.required;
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
