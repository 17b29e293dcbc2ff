// One Kokoro voice: 510 style rows of 256 floats, row r for a phoneme string of r + 1
// characters. The first 128 columns are the timbre half, the last 128 the prosody half.
// Immutable once loaded.
#pragma once

#include <filesystem>
#include <vector>

namespace rivulet {

class KokoroAneVoicePack {
 public:
  struct Style {
    std::vector<float> styleS;       // prosody half
    std::vector<float> styleTimbre;  // timbre half
  };

  // The raw file: exactly 510 × 256 little-endian floats, no header. Throws
  // KokoroAneError(voicePackMissing, invalidVoicePack) or platform::PosixError.
  static KokoroAneVoicePack load(const std::filesystem::path& file);

  // Throws KokoroAneError(invalidVoicePack) unless `storage` holds exactly 130,560 floats.
  explicit KokoroAneVoicePack(std::vector<float> storage);

  // The row for a phoneme string of `length` characters (code points, see
  // KokoroAneVocab::characterCount), clamped to the table.
  Style slice(long long length) const;

 private:
  std::vector<float> storage_;
};

}  // namespace rivulet
