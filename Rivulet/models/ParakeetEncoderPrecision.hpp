// The Parakeet v3 encoder precisions, with their text raw values and encoder files. The
// hub's sets are int8 in three variants; float32 is the converter's unquantized encoder,
// which keeps the int8 set's file name in a folder of its own (see AsrModelsStorage).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace rivulet {

enum class ParakeetEncoderPrecision { int8, int8V2, int4, float32 };

inline constexpr std::array<ParakeetEncoderPrecision, 4> kAllParakeetEncoderPrecisions = {
    ParakeetEncoderPrecision::int8, ParakeetEncoderPrecision::int8V2, ParakeetEncoderPrecision::int4,
    ParakeetEncoderPrecision::float32};

constexpr std::string_view rawValue(ParakeetEncoderPrecision precision) {
  switch (precision) {
    case ParakeetEncoderPrecision::int8:
      return "int8";
    case ParakeetEncoderPrecision::int8V2:
      return "int8-v2";
    case ParakeetEncoderPrecision::int4:
      return "int4";
    case ParakeetEncoderPrecision::float32:
      return "float32";
  }
  return "int8";
}

constexpr std::string_view encoderFileName(ParakeetEncoderPrecision precision) {
  switch (precision) {
    case ParakeetEncoderPrecision::int8:
    case ParakeetEncoderPrecision::float32:
      return "Encoder.mlmodelc";
    case ParakeetEncoderPrecision::int8V2:
      return "Encoder_v2.mlmodelc";
    case ParakeetEncoderPrecision::int4:
      return "EncoderInt4.mlmodelc";
  }
  return "Encoder.mlmodelc";
}

// Exact match of a raw value, else nullopt.
constexpr std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecision(std::string_view raw) {
  for (auto precision : kAllParakeetEncoderPrecisions) {
    if (rawValue(precision) == raw) return precision;
  }
  return std::nullopt;
}

}  // namespace rivulet
