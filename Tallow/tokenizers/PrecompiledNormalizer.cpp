/*
 * Builds a table of text replacements once, from a base64 blob in the configuration, and applies
 * it each time a text is normalized. The constructor decodes the blob, walks its trie and flattens
 * it into characterMap_, with longestSource_ holding the longest key's size in bytes. Normalizing
 * then runs in a fixed order: map replacements first, then removal of control characters and
 * folding of others to spaces, then NFKC.
 */
#include <cstdint>
#include <cstring>

#include "Tallow/tokenizers/Normalizers.hpp"
#include "Tallow/tokenizers/TextSplitting.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {
namespace ut = unicode_text;
namespace {

// Gathers six bits per character and emits a byte whenever eight are ready. Characters outside the
// alphabet, such as padding and line breaks, are skipped, and leftover bits are dropped. For
// "TWFu", 19 and 22 give the twelve bits 1238, whose top eight are 77, "M".
std::string decodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// The SentencePiece map form: a little-endian 32-bit size of the double-array trie in
// bytes, the trie's 32-bit units, then the NUL-terminated replacement texts the trie's
// values index. Every key of the trie is a source text; the map is flattened here.
class DoubleArray {
 public:
  DoubleArray(const std::uint32_t* units, std::size_t count) : units_(units), count_(count) {}

  // Depth-first walk that rebuilds each key in one shared buffer, a byte per level, so the push
  // and pop around the recursion must stay paired. The depth limit admits keys of up to 64 bytes
  // and bounds the recursion if the trie loops.
  void collect(std::uint32_t nodePos, std::string& key, const std::string& replacements,
               std::unordered_map<std::string, std::string>& out, int depth) const {
    if (depth > 64 || nodePos >= count_) return;
    const std::uint32_t unit = units_[nodePos];
    const std::uint32_t base = nodePos ^ offset(unit);
    if (hasLeaf(unit) && base < count_) {
      const std::uint32_t value = units_[base] & 0x7FFFFFFFu;
      if (value < replacements.size()) out.emplace(key, std::string(replacements.c_str() + value));
    }
    // Label 0 is the slot of the leaf value, so children start at 1. A slot belongs to this node
    // only if it stores the label that led to it.
    for (std::uint32_t label = 1; label < 256; ++label) {
      const std::uint32_t child = base ^ label;
      if (child >= count_ || this->label(units_[child]) != label) continue;
      key.push_back(static_cast<char>(label));
      collect(child, key, replacements, out, depth + 1);
      key.pop_back();
    }
  }

 private:
  static bool hasLeaf(std::uint32_t unit) { return ((unit >> 8) & 1) == 1; }
  // Bit 31 is kept so that a unit with it set never equals a label from 1 to 255.
  static std::uint32_t label(std::uint32_t unit) { return unit & ((1u << 31) | 0xFF); }
  // Bit 9 scales the offset by 256: upper bits of 3 give 3 without it and 768 with it.
  static std::uint32_t offset(std::uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }
  const std::uint32_t* units_;
  std::size_t count_;
};

}  // namespace

PrecompiledNormalizer::PrecompiledNormalizer(const Config& config) {
  const auto encoded = config.member("precompiledCharsmap").string();
  // Each early return leaves the map empty, so applyingCharacterMap hands text back unchanged
  // while normalize still cleans it.
  if (!encoded) return;
  const std::string blob = decodeBase64(*encoded);
  if (blob.size() < 4) return;
  std::uint32_t trieSize = 0;
  std::memcpy(&trieSize, blob.data(), 4);
  if (trieSize % 4 != 0 || 4 + static_cast<std::size_t>(trieSize) > blob.size()) return;
  std::vector<std::uint32_t> units(trieSize / 4);
  std::memcpy(units.data(), blob.data() + 4, trieSize);
  const std::string replacements = blob.substr(4 + trieSize) + '\0';
  std::string key;
  if (!units.empty()) DoubleArray(units.data(), units.size()).collect(0, key, replacements, characterMap_, 0);
  for (const auto& [source, replacement] : characterMap_)
    longestSource_ = std::max(longestSource_, source.size());
}

// Longest source first at each position, as the map's prefix search does.
std::string PrecompiledNormalizer::applyingCharacterMap(const std::string& text) const {
  if (characterMap_.empty()) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (std::size_t length = std::min(longestSource_, text.size() - i); length > 0; --length) {
      const auto it = characterMap_.find(text.substr(i, length));
      if (it == characterMap_.end()) continue;
      out += it->second;
      i += length;
      replaced = true;
      break;
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string PrecompiledNormalizer::normalize(const std::string& input) const {
  const std::string text = applyingCharacterMap(input);
  std::string cleaned;
  bool sawTilde = false;
  for (const char32_t c : ut::codePoints(text)) {
    if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F || c == 0x8F ||
        c == 0x9F)
      continue;
    if (c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1680 || (c >= 0x200B && c <= 0x200F) ||
        c == 0x2028 || c == 0x2029 || c == 0x2581 || c == 0xFEFF || c == 0xFFFD) {
      cleaned += ' ';
      continue;
    }
    if (c == 0xFF5E) sawTilde = true;
    ut::append(cleaned, c);
  }
  // NFKC would turn U+FF5E into an ASCII tilde, so the stretches around it are normalized
  // separately and joined with the original character.
  if (!sawTilde) return ut::nfkc(cleaned);
  const std::string tilde = "\xEF\xBD\x9E";
  std::string out;
  for (const auto& piece : text_splitting::split(cleaned, SplitPattern{tilde, false}, false)) {
    if (!out.empty()) out += tilde;
    out += ut::nfkc(piece);
  }
  return out;
}

}  // namespace tallow
