/*
 * Maps multi-array element types to byte sizes and contract names, and names back to types. The
 * reverse lookup compares against dataTypeName itself, so the two directions cannot drift apart.
 */
#include "platform/ml/MultiArrayDataType.hpp"

#include "platform/contract/ConverterContract.hpp"

namespace platform {

std::size_t elementSize(MultiArrayDataType type) {
  switch (type) {
    case MultiArrayDataType::float16:
      return 2;
    case MultiArrayDataType::float32:
      return 4;
    case MultiArrayDataType::float64:
      return 8;
    case MultiArrayDataType::int32:
      return 4;
    case MultiArrayDataType::int64:
      return 8;
    case MultiArrayDataType::int8:
      return 1;
  }
  // Only a value outside the enumerators gets here; four bytes agrees with the float32 name that
  // dataTypeName falls back to.
  return 4;
}

std::string_view dataTypeName(MultiArrayDataType type) {
  namespace types = contract::compiledModel::types;
  switch (type) {
    case MultiArrayDataType::float16:
      return types::float16;
    case MultiArrayDataType::float32:
      return types::float32;
    case MultiArrayDataType::float64:
      return types::float64;
    case MultiArrayDataType::int32:
      return types::int32;
    case MultiArrayDataType::int64:
      return types::int64;
    case MultiArrayDataType::int8:
      return types::int8;
  }
  return types::float32;
}

std::optional<MultiArrayDataType> dataTypeNamed(std::string_view name) {
  // A new enumerator needs a place in this list too, or looking up its name would give nullopt.
  for (auto type : {MultiArrayDataType::float16, MultiArrayDataType::float32, MultiArrayDataType::float64,
                    MultiArrayDataType::int32, MultiArrayDataType::int64, MultiArrayDataType::int8}) {
    if (dataTypeName(type) == name) return type;
  }
  return std::nullopt;
}

}  // namespace platform
