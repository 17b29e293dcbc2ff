// transcribe SET_FOLDER FILE.wav
// Loads the Parakeet set in SET_FOLDER and prints the transcript of the recording, then the
// number of languages the Whisper package knows (so that both packages link). Exits 1 with
// the error on standard error when the set does not load or the recording does not decode.
#include <exception>
#include <filesystem>
#include <iostream>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Susurra/models/Constants.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: transcribe SET_FOLDER FILE.wav\n";
    return 2;
  }
  try {
    using namespace rivulet;
    const AsrModels models =
        AsrModels::load(argv[1], std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    AsrManager manager(ASRConfig::defaultConfig(), models);
    TdtDecoderState state(manager.decoderLayerCount());
    const ASRResult result = manager.transcribe(std::filesystem::path(argv[2]), state);
    std::cout << "transcribed " << result.duration << " s: " << result.text << "\n"
              << susurra::Constants::languageCodes().size() << " Whisper languages\n";
    return result.duration > 0 ? 0 : 1;
  } catch (const std::exception& failure) {
    std::cerr << "transcribe: " << failure.what() << "\n";
    return 1;
  }
}
