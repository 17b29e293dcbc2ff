/*
 * Names one fixed checkpoint, whichever repository or part is asked for, and rewraps a fetch error
 * so that only its message survives.
 */
#include "Rivulet/tts/styletts2/StyleTTS2Family.hpp"

#include <string>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::StyleTTS2Family {

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view>) {
  namespace contract = platform::contract;
  // The weights path is written twice, alone and beside the configuration, so both must change
  // together.
  return {{"yl4579/StyleTTS2-LibriTTS",
           "Models/LibriTTS/epochs_2nd_00020.pth",
           PublicCheckpoint::kindOptions(contract::converter::kinds::styletts2),
           {"Models/LibriTTS/epochs_2nd_00020.pth",
            "Models/LibriTTS/" + std::string(contract::styletts2::checkpointConfig)}}};
}

void rethrow(const std::exception& error) { throw StyleTTS2Error::downloadFailed(error.what()); }

}  // namespace rivulet::StyleTTS2Family
