#include "Rivulet/asr/canary/CanaryFamily.hpp"

#include <string>
#include <utility>

#include "platform/contract/ConverterContract.hpp"

namespace rivulet::CanaryFamily {
namespace {

namespace contract = platform::contract;

// The model hub's own form of the checkpoint, the only one the hub serves of it; a .nemo
// archive converts too, from a file on disk.
PublicCheckpoint canary(std::string_view precision) {
  std::vector<std::string> options = PublicCheckpoint::kindOptions(contract::converter::kinds::canary);
  options.insert(options.end(), {std::string(contract::canary::precisionOption), std::string(precision)});
  return {"nvidia/canary-1b-v2",
          "",
          std::move(options),
          {"config.json", "processor_config.json", "tokenizer.json", "model.safetensors"},
          4.1};
}

}  // namespace

std::vector<PublicCheckpoint> checkpoints(Repo, std::optional<std::string_view> precision) {
  if (!precision) return {canary(contract::canary::fp16Precision)};
  if (*precision == contract::canary::fp16Precision || *precision == contract::canary::int8Precision)
    return {canary(*precision)};
  return {};
}

}  // namespace rivulet::CanaryFamily
