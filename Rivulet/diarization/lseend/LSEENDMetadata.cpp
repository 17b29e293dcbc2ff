/*
 * Reads the model's configuration from JSON and refuses values the rest of the diarizer could not
 * work with. Keys are first brought to camel case, so either spelling is accepted; each field is
 * then read by name, and the ranges and combined sizes are checked last. Every refusal is an
 * initializationFailed error that says why.
 */
#include "Rivulet/diarization/lseend/LSEENDMetadata.hpp"

#include <cctype>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "platform/core/BoundedJson.hpp"

namespace rivulet {
namespace {

// chunk_size → chunkSize; a name without underscores stays as it is.
std::string camelCase(const std::string& name) {
  // Outer underscores are kept and the first piece is left as it is; later pieces get a capital
  // and are otherwise lowercased. So enc_n_layers becomes encNLayers, and _max_nspks becomes
  // _maxNspks, which matches no field.
  if (name.find('_') == std::string::npos) return name;
  std::size_t begin = 0;
  while (begin < name.size() && name[begin] == '_') ++begin;
  std::size_t end = name.size();
  while (end > begin && name[end - 1] == '_') --end;
  std::string out = name.substr(0, begin);
  bool first = true;
  std::size_t at = begin;
  while (at <= end) {
    const std::size_t next = std::min(name.find('_', at), end);
    std::string piece = name.substr(at, next - at);
    if (!first && !piece.empty()) {
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      for (std::size_t i = 1; i < piece.size(); ++i) {
        piece[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(piece[i])));
      }
    }
    out += piece;
    first = false;
    at = next + 1;
  }
  return out + name.substr(end);
}

[[noreturn]] void refuse(const std::string& why) {
  throw LSEENDError::initializationFailed("Invalid LS-EEND model metadata: " + why);
}

// Whether the product stays within a 32-bit signed integer. Checking after each step keeps the
// running product below 2^31 before the next 64-bit factor, so 128 bits hold it. Factors must be
// positive, since a negative product would pass.
bool productFits(std::initializer_list<std::int64_t> factors) {
  __int128 product = 1;
  for (const auto f : factors) {
    product *= f;
    if (product > std::numeric_limits<std::int32_t>::max()) return false;
  }
  return true;
}

}  // namespace

// The smallest power of two that is not below winLength: 200 gives 256, and 256 stays 256.
std::int64_t LSEENDMetadata::nFFT() const {
  if (winLength < 1) return 0;
  std::int64_t n = 1;
  while (n < winLength) n *= 2;
  return n;
}

LSEENDMetadata LSEENDMetadata::fromJson(const std::string& text) {
  const auto json = platform::parseBoundedJson(text, std::nothrow);
  if (!json.is_object()) refuse("the configuration is not a JSON object");
  std::map<std::string, const nlohmann::json*> members;
  // The map points into json, which must outlive it. If both spellings of a key are present the
  // later one wins: keys come in sorted order, so chunk_size overrides chunkSize.
  for (const auto& [key, value] : json.items()) members[camelCase(key)] = &value;
  LSEENDMetadata m;
  auto integer = [&](const char* name, std::int64_t& field) {
    const auto it = members.find(name);
    // Strict about type: 10.0 is refused where 10 is accepted. The frame duration below takes
    // either form.
    if (it == members.end() || !it->second->is_number_integer()) refuse(std::string("no integer ") + name);
    field = it->second->get<std::int64_t>();
  };
  integer("chunkSize", m.chunkSize);
  const auto frame = members.find("frameDurationSeconds");
  if (frame == members.end() || !frame->second->is_number()) refuse("no number frameDurationSeconds");
  m.frameDurationSeconds = frame->second->get<float>();
  integer("maxSpeakers", m.maxSpeakers);
  integer("sampleRate", m.sampleRate);
  integer("maxNspks", m.maxNspks);
  integer("hopLength", m.hopLength);
  integer("winLength", m.winLength);
  integer("nMels", m.nMels);
  integer("contextSize", m.contextSize);
  integer("subsampling", m.subsampling);
  integer("convDelay", m.convDelay);
  integer("nUnits", m.nUnits);
  integer("nHeads", m.nHeads);
  integer("encNLayers", m.encNLayers);
  integer("decNLayers", m.decNLayers);
  integer("convKernelSize", m.convKernelSize);

  // Checked first because the size checks further down divide by nHeads.
  if (m.nHeads < 1) refuse("nHeads must be at least 1");
  if (m.convDelay < 0 || m.contextSize < 0) refuse("delays and contexts must not be negative");
  for (const auto size : {m.chunkSize, m.maxSpeakers, m.sampleRate, m.maxNspks, m.hopLength, m.winLength,
                          m.nMels, m.subsampling, m.nUnits, m.encNLayers, m.decNLayers, m.convKernelSize}) {
    if (size < 1) refuse("sizes must be at least 1");
  }
  // Written as a negation so that not-a-number is refused too, as is a value so small that it
  // became zero as a float.
  if (!(m.frameDurationSeconds > 0)) refuse("the frame duration must be positive");
  // The right context (contextSize − subsampling + 1) may be negative, the two together not.
  if (2 * m.contextSize - m.subsampling + 1 < 0) refuse("the chunk contexts would overlap its core");
  // Bounds on products of these dimensions, each below 2^31. The added ones leave room for
  // rounding and context, and winLength * 2 also bounds nFFT(), which is always less than twice
  // winLength.
  if (!productFits({m.chunkSize + 1, m.subsampling + 1, m.hopLength + 1}) ||
      !productFits({m.contextSize + 1, 2, m.nMels + 1, m.chunkSize + 1, m.subsampling + 1}) ||
      !productFits({m.encNLayers, m.nHeads, m.nUnits / m.nHeads + 1, m.nUnits / m.nHeads + 1}) ||
      !productFits({m.decNLayers, m.maxNspks, m.nHeads, m.nUnits / m.nHeads + 1, m.nUnits / m.nHeads + 1}) ||
      !productFits({m.encNLayers, m.convKernelSize, m.nUnits}) ||
      !productFits({m.convDelay + 1, 2, m.nUnits}) || !productFits({m.winLength, 2}) ||
      !productFits({m.chunkSize, m.maxSpeakers})) {
    refuse("sizes too large");
  }
  return m;
}

}  // namespace rivulet
