// A loaded Supertonic-3 speaker: the text-to-latent style ("style_ttl", [1, 50, 256]) and
// the duration style ("style_dp", [1, 8, 16]) of a voice-style JSON file, flattened
// row-major. Plain value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rivulet {

struct Supertonic3VoiceStyle {
  std::string name;
  std::vector<float> ttlValues;
  std::vector<std::int64_t> ttlDims;
  std::vector<float> dpValues;
  std::vector<std::int64_t> dpDims;

  // Reads a file with "style_ttl" and "style_dp", each {"data": three nested levels of
  // numbers, "dims": integers, "type": text}. The name is the file name without its last
  // extension. Throws Supertonic3Error: voiceStyleLoadFailed (unreadable, or "decode: ..."),
  // voiceStyleShapeMismatch (style_ttl checked first). A value count that disagrees with the
  // dims loads; building the style tensor refuses it.
  static Supertonic3VoiceStyle load(const std::filesystem::path& file);
};

}  // namespace rivulet
