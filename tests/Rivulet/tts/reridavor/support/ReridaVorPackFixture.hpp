// Writes small ReridaVOR language packs for tests: the constants folder (BOS embedding,
// text-embedding table, a SentencePiece model, the optional BOS-before-voice row) and
// safetensors voices, including deliberately broken ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rivulet::reridavor_testing {

struct SafetensorsEntry {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  std::vector<std::uint8_t> bytes;
};

// The bytes of a safetensors file holding `entries` one after another.
std::vector<std::uint8_t> safetensorsFile(const std::vector<SafetensorsEntry>& entries);
// A file with the given raw header text.
std::vector<std::uint8_t> safetensorsWithHeader(const std::string& header, std::size_t dataBytes = 0);

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values);
std::vector<std::uint8_t> int64Bytes(std::int64_t value);

// Cache and offset entries of a voice of `layers` layers and `seqLen` slots; cache element
// j of layer i holds i * 1000 + j (mod 997), offset of layer i is seqLen + i.
std::vector<SafetensorsEntry> voiceEntries(int layers, std::int64_t seqLen);

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A serialized SentencePiece model of `pieces` (score -1 each, after "<unk>").
std::vector<std::uint8_t> sentencePieceModel(const std::vector<std::string>& pieces);

// The pieces the fixture's tokenizer knows: "▁" plus the ASCII letters, and "▁hello".
std::vector<std::string> fixturePieces();

// A pack in `languageRoot`: constants with `rows` embedding rows (row i filled with i), the
// fixture tokenizer, the BOS-before-voice row when asked, and the voice "alba" of `layers`.
void writeConstants(const std::filesystem::path& languageRoot, int rows, bool bosBeforeVoice, int layers);

}  // namespace rivulet::reridavor_testing
