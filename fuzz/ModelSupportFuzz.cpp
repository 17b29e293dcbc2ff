// The device-support table (config.json) the Whisper package fetches from a model
// repository: a file is refused with an exception its caller catches (it falls back to the
// built-in table) or read, and the table it reads answers for any device.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "Susurra/models/ModelSupport.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "platform/core/BoundedJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto config =
        susurra::ModelSupportConfig::fromJson(platform::parseBoundedJson(quedra::fuzz::bytes(data, size)));
    for (const char* device : {"", "Mac14,2", "iPhone15", "unknown device"})
      static_cast<void>(config.modelSupport(device));
    static_cast<void>(config.toJson().dump());
  } catch (const std::exception&) {
  }
  return 0;
}
