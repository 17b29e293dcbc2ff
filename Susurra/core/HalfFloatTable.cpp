/*
 * Fills a 65536-entry float table with Float16::toFloat on the first call and hands out a pointer
 * that stays valid until static destruction.
 */
#include "Susurra/core/HalfFloatTable.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include "platform/ml/Float16.hpp"

namespace susurra {

const float* halfFloatTable() {
  static const std::unique_ptr<std::array<float, 1u << 16>> table = [] {
    auto values = std::make_unique<std::array<float, 1u << 16>>();
    // A 16-bit counter would wrap from 65535 to 0 and never end the loop.
    for (std::uint32_t bits = 0; bits < values->size(); ++bits) {
      (*values)[bits] = platform::Float16{static_cast<std::uint16_t>(bits)}.toFloat();
    }
    return values;
  }();
  return table->data();
}

}  // namespace susurra
