/*
 * Builds model assets as byte vectors in memory and then writes them to disk whole. Tensor values
 * become raw bytes, entries get their offsets as the data grows, and a length-prefixed header goes
 * in front; the tokenizer model is nested length-prefixed messages. writeConstants combines these
 * into one language folder. Floats and integers are copied in host byte order, so they fit the
 * little-endian formats only on a little-endian machine.
 */
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace rivulet::reridavor_testing {
namespace fs = std::filesystem;

namespace {

// Base-128 encoding, low seven bits first, with the top bit set on each byte except the last. 300
// becomes 0xAC 0x02, and 0 still takes one byte.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80U));
    value >>= 7U;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

std::vector<std::uint8_t> safetensorsWithHeader(const std::string& header, std::size_t dataBytes) {
  // Eight little-endian length bytes come first, made by shifts so host byte order plays no part.
  // The header text is not parsed, so malformed JSON goes through unchanged.
  std::vector<std::uint8_t> file(8);
  std::uint64_t length = header.size();
  for (int i = 0; i < 8; ++i)
    file[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8U * i));
  file.insert(file.end(), header.begin(), header.end());
  file.resize(file.size() + dataBytes);
  return file;
}

std::vector<std::uint8_t> safetensorsFile(const std::vector<SafetensorsEntry>& entries) {
  nlohmann::json header = nlohmann::json::object();
  header["__metadata__"] = {{"format", "pt"}};
  std::vector<std::uint8_t> data;
  for (const SafetensorsEntry& entry : entries) {
    const std::size_t begin = data.size();
    data.insert(data.end(), entry.bytes.begin(), entry.bytes.end());
    // Offsets count from the end of the header and exclude the end byte, so begin is read before
    // the insert and the size after it. Entries of 8 and 4 bytes get [0, 8] and [8, 12].
    header[entry.name] = {
        {"dtype", entry.dtype}, {"shape", entry.shape}, {"data_offsets", {begin, data.size()}}};
  }
  std::vector<std::uint8_t> file = safetensorsWithHeader(header.dump());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values) {
  std::vector<std::uint8_t> bytes(values.size() * 4);
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<std::uint8_t> int64Bytes(std::int64_t value) {
  std::vector<std::uint8_t> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

std::vector<SafetensorsEntry> voiceEntries(int layers, std::int64_t seqLen) {
  std::vector<SafetensorsEntry> entries;
  for (int i = 0; i < layers; ++i) {
    std::vector<float> cache(static_cast<std::size_t>(2 * seqLen * 1024));
    // Layer 1 starts at 1000 % 997 = 3, so a swapped layer shows up. Values stay below 997, which
    // a float holds exactly.
    for (std::size_t j = 0; j < cache.size(); ++j) cache[j] = static_cast<float>((i * 1000 + j) % 997);
    const std::string prefix = "transformer.layers." + std::to_string(i) + ".self_attn/";
    entries.push_back({prefix + "cache", "F32", {2, 1, seqLen, 16, 64}, floatBytes(cache)});
    entries.push_back({prefix + "offset", "I64", {1}, int64Bytes(seqLen + i)});
  }
  return entries;
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> sentencePieceModel(const std::vector<std::string>& pieces) {
  std::vector<std::uint8_t> model;
  std::vector<std::string> all{"<unk>"};
  all.insert(all.end(), pieces.begin(), pieces.end());
  for (const std::string& piece : all) {
    // One protobuf message per piece: field 1 is the text, field 2 a four-byte float. It is
    // finished before being appended because its byte count precedes it; "a" needs 1 + 1 + 1 + 1 +
    // 4 = 8 bytes.
    std::vector<std::uint8_t> message{0x0a};
    appendVarint(message, piece.size());
    message.insert(message.end(), piece.begin(), piece.end());
    message.push_back(0x15);
    const float score = -1.0F;
    std::uint8_t raw[4];
    std::memcpy(raw, &score, 4);
    message.insert(message.end(), raw, raw + 4);
    model.push_back(0x0a);
    appendVarint(model, message.size());
    model.insert(model.end(), message.begin(), message.end());
  }
  return model;
}

std::vector<std::string> fixturePieces() {
  std::vector<std::string> pieces{"\u2581", "\u2581hello"};
  for (char c = 'a'; c <= 'z'; ++c) pieces.emplace_back(1, c);
  for (const char* mark : {".", ",", "!", "?"}) pieces.emplace_back(mark);
  return pieces;
}

void writeConstants(const fs::path& languageRoot, int rows, bool bosBeforeVoice, int layers) {
  const fs::path constants = languageRoot / "constants_bin";
  std::vector<float> bos(32);
  for (std::size_t i = 0; i < bos.size(); ++i) bos[i] = 0.5F + static_cast<float>(i);
  writeBytes(constants / "bos_emb.bin", floatBytes(bos));
  std::vector<float> table(static_cast<std::size_t>(rows) * 1024);
  // Integer division gives the row number: element 2050 lies in row 2.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(i / 1024);
  writeBytes(constants / "text_embed_table.bin", floatBytes(table));
  writeBytes(constants / "tokenizer.model", sentencePieceModel(fixturePieces()));
  if (bosBeforeVoice)
    writeBytes(constants / "bos_before_voice.bin", floatBytes(std::vector<float>(1024, -1.0F)));
  writeBytes(constants / "alba.safetensors", safetensorsFile(voiceEntries(layers, 4)));
}

}  // namespace rivulet::reridavor_testing
