/*
 * Loads a voice-style JSON file into two flat float arrays with their dimensions. Loading goes in
 * stages: read the file, decode both components, then compare the declared dimensions with the
 * fixed ones. Read and decode failures are rethrown as a load failure carrying the path, while a
 * wrong shape is reported as its own error.
 */
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

struct Component {
  std::vector<float> values;
  std::vector<std::int64_t> dims;
};

Component decodeComponent(const nlohmann::json& root, const char* key) {
  const auto found = root.find(key);
  if (found == root.end() || !found->is_object()) throw std::runtime_error(std::string("missing ") + key);
  const nlohmann::json& object = *found;
  // All fields are confirmed before any is accessed, because operator[] on a const JSON object is
  // undefined for a missing key.
  for (const char* field : {"data", "dims", "type"})
    if (!object.contains(field)) throw std::runtime_error(std::string(key) + " lacks \"" + field + "\"");
  if (!object["type"].is_string()) throw std::runtime_error(std::string(key) + ".type is not a string");
  Component component;
  const nlohmann::json& dims = object["dims"];
  if (!dims.is_array()) throw std::runtime_error(std::string(key) + ".dims is not an array");
  for (const nlohmann::json& dim : dims) {
    // A dimension written as 50.0 is refused too, since it parses as a floating-point number.
    if (!dim.is_number_integer()) throw std::runtime_error(std::string(key) + ".dims holds a non-integer");
    component.dims.push_back(dim.get<std::int64_t>());
  }
  const nlohmann::json& data = object["data"];
  const auto notNested = [&] {
    return std::runtime_error(std::string(key) + ".data is not three nested arrays");
  };
  if (!data.is_array()) throw notNested();
  // Appending plane by plane and row by row gives row-major order: with rows of 256, the value at
  // [0][2][3] lands at 2 * 256 + 3 = 515. Row lengths are not compared with dims here.
  for (const nlohmann::json& plane : data) {
    if (!plane.is_array()) throw notNested();
    for (const nlohmann::json& row : plane) {
      if (!row.is_array()) throw notNested();
      for (const nlohmann::json& value : row) {
        if (!value.is_number()) throw notNested();
        component.values.push_back(value.get<float>());
      }
    }
  }
  return component;
}

void checkShape(const char* name, const std::vector<std::int64_t>& got,
                const std::vector<std::int64_t>& expected) {
  // Compares rank as well as sizes, so [50, 256] does not pass for [1, 50, 256].
  if (got != expected) throw Supertonic3Error::voiceStyleShapeMismatch(name, expected, got);
}

}  // namespace

Supertonic3VoiceStyle Supertonic3VoiceStyle::load(const std::filesystem::path& file) {
  std::string text;
  // Reading has its own try block so that only parsing and decoding failures carry the "decode: "
  // prefix.
  try {
    const std::optional<std::string> content = platform::files::read(file);
    if (!content) throw std::runtime_error("cannot read the file");
    text = *content;
  } catch (const std::exception& error) {
    throw Supertonic3Error::voiceStyleLoadFailed(file.string(), error.what());
  }
  Component ttl, dp;
  try {
    const nlohmann::json root = platform::parseBoundedJson(text);
    if (!root.is_object()) throw std::runtime_error("not a JSON object");
    ttl = decodeComponent(root, "style_ttl");
    dp = decodeComponent(root, "style_dp");
  } catch (const std::exception& error) {
    throw Supertonic3Error::voiceStyleLoadFailed(file.string(), std::string("decode: ") + error.what());
  }
  using namespace Supertonic3Constants;
  // Checked outside the try blocks, so a mismatch reaches the caller as itself and not rewrapped
  // as a load failure.
  checkShape("style_ttl", ttl.dims, {1, ttlStyleTokens, ttlStyleDim});
  checkShape("style_dp", dp.dims, {1, dpStyleTokens, dpStyleDim});
  // The stem drops folder and last extension: "voice_styles/F1.json" is named "F1".
  return {file.stem().string(), std::move(ttl.values), std::move(ttl.dims), std::move(dp.values),
          std::move(dp.dims)};
}

}  // namespace rivulet
