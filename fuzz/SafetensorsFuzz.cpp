// A voice's safetensors file, as a language pack or a download hands it over: the header
// is refused with a LoadError or every tensor it names lies inside the file with the bytes
// its dtype and shape need, and the voice loader reads the same file or refuses it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "Rivulet/tts/reridavor/detail/SafetensorsHeader.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

using LoadError = rivulet::ReridaVorConstantsLoader::LoadError;

// Whether the header reads; a header refused here is refused by the voice loader too.
bool checkHeader(std::span<const std::uint8_t> file) {
  try {
    const auto tensors = rivulet::detail::parseSafetensors(file, "voice");
    const auto size = static_cast<std::int64_t>(file.size());
    for (const auto& [name, tensor] : tensors) {
      quedra::fuzz::require(tensor.byteOffset >= 8 && tensor.byteCount >= 0,
                            "a tensor starts past the length");
      quedra::fuzz::require(tensor.byteOffset <= size - tensor.byteCount, "a tensor lies inside the file");
    }
    return true;
  } catch (const LoadError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile scratch("constants_bin/voice.safetensors");
  if (!checkHeader({data, size})) return 0;
  std::filesystem::create_directories(scratch.path().parent_path());
  scratch.write(quedra::fuzz::bytes(data, size));
  try {
    const auto voice = rivulet::ReridaVorConstantsLoader::loadVoice("voice", scratch.folder());
    quedra::fuzz::require(voice.cacheSnapshot.has_value() && !voice.cacheSnapshot->layers.empty(),
                          "a voice that loads has layers");
  } catch (const LoadError&) {
  }
  return 0;
}
