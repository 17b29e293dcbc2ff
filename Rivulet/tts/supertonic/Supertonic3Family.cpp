/*
 * Lists the files taken from the publisher's release and turns fetch errors into the engine's own;
 * the header's `family` value points to both functions.
 */
#include "Rivulet/tts/supertonic/Supertonic3Family.hpp"

#include <string>

#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::Supertonic3Family {

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view>) {
  PublicCheckpoint release{"Supertone/supertonic", "",
                           PublicCheckpoint::kindOptions(platform::contract::converter::kinds::supertonic)};
  // Four graphs, two JSON files and ten voices make 16 paths, such as "onnx/vocoder.onnx".
  for (const char* graph : {"duration_predictor", "text_encoder", "vector_estimator", "vocoder"})
    release.files.push_back(std::string("onnx/") + graph + ".onnx");
  release.files.emplace_back("onnx/tts.json");
  release.files.emplace_back("onnx/unicode_indexer.json");
  for (const char* voice : {"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"})
    release.files.push_back(std::string("voice_styles/") + voice + ".json");
  return {release};
}

// Only the text of what() is carried over, not the original exception's type.
void rethrow(const std::exception& error) { throw Supertonic3Error::downloadFailed(error.what()); }

}  // namespace rivulet::Supertonic3Family
