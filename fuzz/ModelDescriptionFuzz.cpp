// The model.json reader: a description parses or is refused with ModelError, and one that
// parses writes back to JSON that reads to an equal description.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.hpp"
#include "platform/ml/ModelDescription.hpp"
#include "platform/ml/ModelError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ModelDescription description;
  try {
    description = platform::ModelDescription::parse(quedra::fuzz::bytes(data, size));
  } catch (const platform::ModelError&) {
    return 0;
  }
  platform::ModelDescription again;
  try {
    again = platform::ModelDescription::parse(description.toJson());
  } catch (const platform::ModelError&) {
    quedra::fuzz::require(false, "toJson of a parsed description parses");
  }
  quedra::fuzz::require(again == description, "model.json round trip");
  return 0;
}
