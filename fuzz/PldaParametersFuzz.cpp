// The offline diarizer's PLDA parameters: refused with an OfflineDiarizationError or read
// into finite psi values.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/PLDAParameters.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto psi = rivulet::PLDAParameters::psiFromJson(quedra::fuzz::bytes(data, size));
    quedra::fuzz::require(!psi.empty(), "psi has a value");
    for (const double value : psi) quedra::fuzz::require(std::isfinite(value), "psi values are finite");
  } catch (const rivulet::OfflineDiarizationError&) {
  }
  return 0;
}
