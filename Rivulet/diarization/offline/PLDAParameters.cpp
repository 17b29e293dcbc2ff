/*
 * Extracts the psi vector from a JSON text in three steps: parse with bounds, decode the Base64
 * string leniently, then rebuild the floats byte by byte. Failures along the way are reported as
 * processingFailed, so a caller gets either a complete vector of finite values or an exception.
 */
#include "Rivulet/diarization/offline/PLDAParameters.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Base64.hpp"
#include "platform/core/BoundedJson.hpp"

namespace rivulet::PLDAParameters {
namespace {

namespace keys = platform::contract::diarizer::pldaParameters;

// Base64 with whatever is not of its alphabet left out and the padding restored.
std::optional<std::string> decodeLenient(const std::string& text) {
  std::string clean;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') clean += c;
  // One character left over carries 6 bits, less than a byte, so such a text cannot be completed.
  // Other remainders are padded: "QUI" becomes "QUI=" and decodes to "AB".
  if (clean.size() % 4 == 1) return std::nullopt;
  while (clean.size() % 4 != 0) clean += '=';
  return platform::base64::decode(clean);
}

}  // namespace

std::vector<double> psiFromJson(std::string_view text) {
  nlohmann::json json;
  try {
    json = platform::parseBoundedJson(text);
  } catch (const std::exception& error) {  // not JSON, or nested too deep
    throw OfflineDiarizationError::processingFailed("Malformed PLDA parameters: " +
                                                    std::string(error.what()));
  }
  std::optional<std::string> bytes;
  const std::string tensors(keys::tensorsKey), name(keys::psiKey), data(keys::dataKey);
  // Each level is checked before it is indexed, because operator[] on a non-const json inserts a
  // missing key and throws its own error on a value that is not an object.
  if (json.is_object() && json.contains(tensors) && json[tensors].is_object() &&
      json[tensors].contains(name) && json[tensors][name].is_object() && json[tensors][name].contains(data) &&
      json[tensors][name][data].is_string())
    bytes = decodeLenient(json[tensors][name][data].get<std::string>());
  if (!bytes) throw OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
  if (bytes->size() < 4) throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
  std::vector<double> psi;
  psi.reserve(bytes->size() / 4);
  for (std::size_t i = 0; i + 4 <= bytes->size(); i += 4) {
    std::uint32_t bits = 0;
    // Builds the number from the highest byte down, so the result does not depend on the host's
    // byte order: 00 00 80 3F becomes 0x3F800000, which is 1.0.
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>((*bytes)[i + b]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value))
      throw OfflineDiarizationError::processingFailed("PLDA psi value " + std::to_string(i / 4) +
                                                      " is not a finite number");
    psi.push_back(value);
  }
  return psi;
}

}  // namespace rivulet::PLDAParameters
