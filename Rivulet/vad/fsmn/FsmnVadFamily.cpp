/*
 * Returns one fixed checkpoint entry, with its converter kind and three files, ignoring both the
 * repository and the part passed in.
 */
#include "Rivulet/vad/fsmn/FsmnVadFamily.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::FsmnVadFamily {

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view>) {
  return {{"funasr/fsmn-vad",
           "",
           PublicCheckpoint::kindOptions(platform::contract::converter::kinds::fsmnVad),
           {"model.pt", "am.mvn", "config.yaml"}}};
}

}  // namespace rivulet::FsmnVadFamily
