// The package's model families, one line each; a family's folder declares everything else.
#include "Rivulet/asr/canary/CanaryFamily.hpp"
#include "Rivulet/models/ModelFamilies.hpp"
#include "Rivulet/tts/luxtts/LuxTtsFamily.hpp"
#include "Rivulet/tts/neutts/NeuTtsFamily.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Family.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Family.hpp"
#include "Rivulet/vad/fsmn/FsmnVadFamily.hpp"

namespace rivulet::ModelFamilies {
namespace {

constexpr const ModelFamily* kFamilies[] = {
    &CanaryFamily::family,      &FsmnVadFamily::family, &StyleTTS2Family::family,
    &Supertonic3Family::family, &LuxTtsFamily::family,  &NeuTtsFamily::family,
};

}  // namespace

std::span<const ModelFamily* const> packageFamilies() { return kFamilies; }

}  // namespace rivulet::ModelFamilies
