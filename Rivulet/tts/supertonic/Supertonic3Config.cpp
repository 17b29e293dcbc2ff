/*
 * Converts the configuration to and from JSON text. decode parses the text, finds the two
 * sections, then fetches four integers through helpers whose errors name the section or key at
 * fault. A config is returned only once every field has been read.
 */
#include "Rivulet/tts/supertonic/Supertonic3Config.hpp"

#include <nlohmann/json.hpp>

#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "platform/core/BoundedJson.hpp"

namespace rivulet {
namespace {

std::int64_t integerField(const nlohmann::json& section, const char* sectionName, const char* key) {
  const auto found = section.find(key);
  if (found == section.end())
    throw Supertonic3Error::configLoadFailed(std::string("missing ") + sectionName + "." + key);
  // A number written as 44100.0 is a float to the parser and is refused.
  if (!found->is_number_integer())
    throw Supertonic3Error::configLoadFailed(std::string(sectionName) + "." + key + " is not an integer");
  return found->get<std::int64_t>();
}

// The result refers into `root`, which must outlive it.
const nlohmann::json& section(const nlohmann::json& root, const char* name) {
  const auto found = root.find(name);
  if (found == root.end() || !found->is_object())
    throw Supertonic3Error::configLoadFailed(std::string("missing section ") + name);
  return *found;
}

}  // namespace

Supertonic3Config Supertonic3Config::decode(std::string_view json) {
  // Declared outside the try because `ae` and `ttl` below point into it.
  nlohmann::json root;
  try {
    root = platform::parseBoundedJson(json);
  } catch (const std::exception& error) {  // not JSON, or nested too deep
    throw Supertonic3Error::configLoadFailed(error.what());
  }
  // find() on an array gives end(), so without this check the error would blame a missing "ae".
  if (!root.is_object()) throw Supertonic3Error::configLoadFailed("not a JSON object");
  const nlohmann::json& ae = section(root, "ae");
  const nlohmann::json& ttl = section(root, "ttl");
  Supertonic3Config config;
  config.ae.sampleRate = integerField(ae, "ae", "sample_rate");
  config.ae.baseChunkSize = integerField(ae, "ae", "base_chunk_size");
  config.ttl.chunkCompressFactor = integerField(ttl, "ttl", "chunk_compress_factor");
  config.ttl.latentDim = integerField(ttl, "ttl", "latent_dim");
  return config;
}

std::string Supertonic3Config::encode() const {
  // Lists made only of string-led pairs become JSON objects rather than arrays, which gives the
  // nesting decode expects.
  const nlohmann::json root = {
      {"ae", {{"sample_rate", ae.sampleRate}, {"base_chunk_size", ae.baseChunkSize}}},
      {"ttl", {{"chunk_compress_factor", ttl.chunkCompressFactor}, {"latent_dim", ttl.latentDim}}}};
  return root.dump();
}

}  // namespace rivulet
