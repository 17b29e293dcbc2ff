/*
 * Lists the publisher's two repositories, each with its converter kind and file names; the repo
 * and part arguments are ignored, so the list is the same for any request.
 */
#include "Rivulet/tts/neutts/NeuTtsFamily.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::NeuTtsFamily {

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view>) {
  namespace kinds = platform::contract::converter::kinds;
  return {{"neuphonic/neutts-air",
           "",
           PublicCheckpoint::kindOptions(kinds::neutts),
           {"config.json", "tokenizer.json", "model.safetensors"}},
          {"neuphonic/neucodec", "", PublicCheckpoint::kindOptions(kinds::neucodec), {"pytorch_model.bin"}}};
}

}  // namespace rivulet::NeuTtsFamily
