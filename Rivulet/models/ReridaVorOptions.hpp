// The ReridaVOR weight precisions and model placements that pick its model files.
#pragma once

#include <string_view>

namespace rivulet {

enum class ReridaVorPrecision { fp16, int8 };

enum class ReridaVorModelPlacement { gpu, ane, aneState };

constexpr std::string_view rawValue(ReridaVorModelPlacement placement) {
  switch (placement) {
    case ReridaVorModelPlacement::gpu:
      return "gpu";
    case ReridaVorModelPlacement::ane:
      return "ane";
    case ReridaVorModelPlacement::aneState:
      return "ane-state";
  }
  return "gpu";
}

}  // namespace rivulet
