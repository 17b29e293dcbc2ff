#include "Rivulet/models/ModelNames.hpp"

#include <vector>

namespace rivulet::ModelNames {
namespace {

// Every family's part of the lookup, one line each; a family's table stays in its own file.
constexpr FamilyNames (*kFamilies[])() = {
    VAD::familyNames,
    ASR::familyNames,
    CTC::familyNames,
    TDTJa::familyNames,
    ParakeetEOU::familyNames,
    NemotronStreaming::familyNames,
    ParakeetUnified::familyNames,
    NemotronMultilingualStreaming::familyNames,
    SenseVoice::familyNames,
    Canary::familyNames,
    CohereTranscribe::familyNames,
    ParaformerZh::familyNames,
    FsmnVad::familyNames,
    CampPlus::familyNames,
    Diarizer::familyNames,
    Sortformer::familyNames,
    LSEEND::familyNames,
    G2P::familyNames,
    KokoroAne::familyNames,
    ReridaVOR::familyNames,
    MultilingualG2P::familyNames,
    StyleTTS2::familyNames,
    Supertonic3::familyNames,
    NeuTts::familyNames,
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
