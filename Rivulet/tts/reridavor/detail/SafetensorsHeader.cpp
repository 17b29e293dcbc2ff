/*
 * Turns the header of a safetensors file into a map of tensors with absolute byte ranges.
 * parseSafetensors checks the length prefix, parses the JSON and passes each entry to parseEntry,
 * which confines it to the file; rejectOverlaps then compares the accepted ranges with each other.
 * Each stage depends on the bounds proved by the one before, so their order matters. Failures
 * found by these checks are thrown as LoadError, with the file's label in front.
 */
#include "Rivulet/tts/reridavor/detail/SafetensorsHeader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "platform/core/BoundedJson.hpp"

namespace rivulet::detail {
namespace {

using LoadError = ReridaVorConstantsLoader::LoadError;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Tensor headers are flat; anything deeper is not a safetensors header.
constexpr int kMaxHeaderDepth = 8;

// A JSON number as a 64-bit integer (fractions truncated); nullopt when it is no number or
// does not fit.
std::optional<std::int64_t> integerOf(const nlohmann::json& value) {
  // Must come before the signed test: the JSON library also reports unsigned numbers as integers,
  // and a value above the signed maximum would then turn negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kInt64Max)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (!std::isfinite(number) || number >= 0x1p63 || number < -0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

// Bytes per element of the dtypes whose size is known; nullopt for others.
std::optional<std::int64_t> elementSize(std::string_view dtype) {
  if (dtype == "F64" || dtype == "I64" || dtype == "U64") return 8;
  if (dtype == "F32" || dtype == "I32" || dtype == "U32") return 4;
  if (dtype == "F16" || dtype == "BF16" || dtype == "I16" || dtype == "U16") return 2;
  if (dtype == "I8" || dtype == "U8" || dtype == "BOOL") return 1;
  // An unknown dtype is not an error: parseEntry then skips the comparison of shape and byte count
  // but still checks the offsets.
  return std::nullopt;
}

// The byte count `shape` needs at `size` bytes per element; nullopt when it passes 64 bits.
std::optional<std::int64_t> bytesFor(const std::vector<std::int64_t>& shape, std::int64_t size) {
  // Starts from the element size, so an empty shape, a scalar, needs one element. F32 with [2, 1,
  // 125, 16, 64] gives 256000 * 4 = 1024000 bytes.
  std::int64_t total = size;
  for (std::int64_t dimension : shape) {
    // Tests by division before multiplying, since signed overflow is undefined; the zero test
    // keeps the division valid. Dimensions are non-negative here because parseEntry refuses
    // others.
    if (dimension != 0 && total > kInt64Max / dimension) return std::nullopt;
    total *= dimension;
  }
  return total;
}

std::uint64_t readLittleEndian64(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Goes from the last byte to the first, so byte 0 ends up lowest whatever the machine's byte
  // order: 8, 1 and six zeros give 264. The span must hold at least 8 bytes.
  for (int i = 7; i >= 0; --i) value = (value << 8U) | bytes[static_cast<std::size_t>(i)];
  return value;
}

// Needs dataStart <= fileSize, which parseSafetensors has established. The offsets in an entry
// count from the end of the header, whereas the returned byteOffset counts from the start of the
// file.
SafetensorsTensor parseEntry(const std::string& name, const nlohmann::json& entry, std::int64_t dataStart,
                             std::int64_t fileSize, const std::string& prefix) {
  const auto dtype = entry.find("dtype");
  const auto shape = entry.find("shape");
  const auto offsets = entry.find("data_offsets");
  if (dtype == entry.end() || !dtype->is_string() || shape == entry.end() || !shape->is_array() ||
      offsets == entry.end() || !offsets->is_array() || offsets->size() != 2) {
    throw LoadError::malformed(prefix + "malformed entry '" + name + "'");
  }
  SafetensorsTensor tensor;
  tensor.dtype = dtype->get<std::string>();
  for (const nlohmann::json& dimension : *shape) {
    const auto value = integerOf(dimension);
    if (!value || *value < 0) throw LoadError::malformed(prefix + "bad shape for '" + name + "'");
    tensor.shape.push_back(*value);
  }
  const auto begin = integerOf((*offsets)[0]);
  const auto end = integerOf((*offsets)[1]);
  if (!begin || !end || *begin < 0) throw LoadError::malformed(prefix + "bad offsets for '" + name + "'");
  // With begin already known to be non-negative, passing this test makes `end` non-negative too,
  // so the subtractions below cannot overflow. Equal offsets are allowed and describe an empty
  // tensor.
  if (*end < *begin) throw LoadError::invalidSize(prefix + "negative span for '" + name + "'", *begin, *end);
  // Written as a subtraction because dataStart + end could overflow for a huge `end`. The sum is
  // needed only for the message, where it is capped at the 64-bit maximum.
  if (*end > fileSize - dataStart) {
    const std::int64_t reach = *end > kInt64Max - dataStart ? kInt64Max : dataStart + *end;
    throw LoadError::invalidSize(prefix + "tensor '" + name + "' overflows file", fileSize, reach);
  }
  // With a 100-byte header, dataStart is 108, so offsets [16, 48] become byteOffset 108 + 16 = 124
  // and byteCount 32.
  tensor.byteOffset = dataStart + *begin;
  tensor.byteCount = *end - *begin;
  if (const auto size = elementSize(tensor.dtype)) {
    const auto needed = bytesFor(tensor.shape, *size);
    // The match must be exact: a span longer than the shape needs is refused just like a shorter
    // one.
    if (!needed || *needed != tensor.byteCount) {
      throw LoadError::malformed(prefix + "tensor '" + name + "' holds " + std::to_string(tensor.byteCount) +
                                 " bytes, not what " + tensor.dtype + " " + formatShape(tensor.shape) +
                                 " needs");
    }
  }
  return tensor;
}

// Two tensors sharing bytes would let one write show through the other.
void rejectOverlaps(const std::map<std::string, SafetensorsTensor>& tensors, const std::string& prefix) {
  // Points into the caller's map instead of copying names and shapes; the map is not changed while
  // these are in use.
  std::vector<std::pair<const std::string*, const SafetensorsTensor*>> order;
  for (const auto& [name, tensor] : tensors) {
    // Empty tensors own no bytes, and one placed inside another's range would otherwise be
    // reported as an overlap.
    if (tensor.byteCount > 0) order.emplace_back(&name, &tensor);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.second->byteOffset < b.second->byteOffset; });
  // After sorting, neighbours are enough: if any two ranges overlap, some adjacent pair does too.
  // Ranges that merely touch pass, such as 108 to 124 followed by one starting at 124. The sum
  // cannot overflow, as parseEntry keeps every end within the file.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const SafetensorsTensor& previous = *order[i - 1].second;
    if (order[i].second->byteOffset < previous.byteOffset + previous.byteCount) {
      throw LoadError::malformed(prefix + "tensors '" + *order[i - 1].first + "' and '" + *order[i].first +
                                 "' overlap");
    }
  }
}

}  // namespace

std::string formatShape(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

std::map<std::string, SafetensorsTensor> parseSafetensors(std::span<const std::uint8_t> file,
                                                          const std::string& label) {
  const std::string prefix = label + ".safetensors: ";
  const auto fileSize = static_cast<std::int64_t>(file.size());
  // The length prefix takes 8 bytes; this test makes both the read below and the later `fileSize -
  // 8` valid.
  if (fileSize < 8) throw LoadError::invalidSize(prefix + "too small", 8, fileSize);
  const std::uint64_t headerLength = readLittleEndian64(file);
  // Compared while still unsigned, because after the conversion an oversized length could appear
  // negative and slip past the next test.
  if (headerLength > static_cast<std::uint64_t>(kInt64Max)) {
    throw LoadError::invalidSize(
        prefix + "header length " + std::to_string(headerLength) + " exceeds Int.max", kInt64Max, fileSize);
  }
  const auto length = static_cast<std::int64_t>(headerLength);
  if (length > fileSize - 8) throw LoadError::invalidSize(prefix + "header overflow", fileSize, length);

  const std::string_view text(reinterpret_cast<const char*>(file.data()) + 8,
                              static_cast<std::size_t>(length));
  nlohmann::json header;
  try {
    // The depth limit stops deeply nested input, and any parser exception is rethrown as LoadError
    // so that callers have one type to handle.
    header = platform::parseBoundedJson(text, kMaxHeaderDepth);
  } catch (const std::exception& error) {
    throw LoadError::malformed(prefix + "header JSON parse failed: " + error.what());
  }
  if (!header.is_object()) throw LoadError::malformed(prefix + "header is not a JSON object");

  std::map<std::string, SafetensorsTensor> tensors;
  const std::int64_t dataStart = 8 + length;
  for (const auto& [name, entry] : header.items()) {
    // "__metadata__" is the format's reserved key for free-form strings and describes no tensor.
    // Other entries that are not objects are passed over as well, not refused.
    if (name == "__metadata__" || !entry.is_object()) continue;
    tensors.emplace(name, parseEntry(name, entry, dataStart, fileSize, prefix));
  }
  // Runs last because it needs every range in absolute, already bounded form.
  rejectOverlaps(tensors, prefix);
  return tensors;
}

}  // namespace rivulet::detail
