// A model folder's TorchScript archive as a download hands it over: our check of its zip
// directory and pickled storages refuses it with ModelError(loadFailed) or passes it, and
// never reads past the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/detail/ArchiveRecordsCheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile scratch("model.pt");
  try {
    platform::detail::checkArchiveRecords(scratch.write(quedra::fuzz::bytes(data, size)));
  } catch (const platform::ModelError& error) {
    quedra::fuzz::require(error.kind() == platform::ModelError::Kind::loadFailed, "a refusal is loadFailed");
  }
  return 0;
}
