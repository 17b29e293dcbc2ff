#include "Quedra/speech/registry/ModelFamilies.hpp"

#include <array>

#include "Quedra/speech/ModelFamily.hpp"
#include "Quedra/speech/parakeet/ParakeetFamily.hpp"
#include "Quedra/speech/whisper/WhisperFamily.hpp"

namespace quedra::ModelFamilies {
namespace {

const ParakeetFamily kParakeet;
const WhisperFamily kWhisper;

// One line per family. Whisper serves every id, so it stays last.
constexpr std::array<const ModelFamily*, 2> kFamilies = {
    &kParakeet,
    &kWhisper,
};

}  // namespace

std::span<const ModelFamily* const> all() { return kFamilies; }

const ModelFamily& forModel(const std::string& model) {
  for (const ModelFamily* family : kFamilies)
    if (family->serves(model)) return *family;
  return *kFamilies.back();
}

}  // namespace quedra::ModelFamilies
