/*
 * Reads a language pack's constants_bin folder into memory. One path gathers the float tables and
 * the tokenizer into a bundle; the other turns a voice's safetensors file into one cache entry per
 * layer. Both read a whole file, check counts, shapes and types, and only then copy values out.
 * Content that fails a check throws LoadError, while a file that cannot be opened throws
 * filesystem_error. No results are kept between calls, so the two paths can run in either order.
 */
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/reridavor/detail/SafetensorsHeader.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace fs = std::filesystem;

namespace {

using LoadError = ReridaVorConstantsLoader::LoadError;
using detail::formatShape;
using detail::SafetensorsTensor;

const AppLogger& reridaVorConstantsLoaderLogger() { return AppLogger::shared("ReridaVorConstantsLoader"); }

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    throw fs::filesystem_error("cannot open", path, std::make_error_code(std::errc::io_error));
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad())
    throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
  return bytes;
}

// The count is in floats, and the caller must have checked that four times as many bytes are
// readable. Copying bytewise works at any alignment, which matters for tensors lying at arbitrary
// offsets in a file; the values are taken in the host's byte order.
std::vector<float> floatsOf(const std::uint8_t* bytes, std::size_t count) {
  std::vector<float> values(count);
  // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
  if (count > 0) std::memcpy(values.data(), bytes, count * sizeof(float));
  return values;
}

// The expected count is in floats, not bytes: the 32 values of bos_emb take 128 bytes. The name
// serves only the error texts.
std::vector<float> loadFloatArray(const fs::path& path, std::int64_t expectedCount, const std::string& name) {
  if (!fs::exists(path)) throw LoadError::fileNotFound(name);
  const std::vector<std::uint8_t> bytes = readBytes(path);
  const auto count = static_cast<std::int64_t>(bytes.size() / 4);
  if (count != expectedCount) throw LoadError::invalidSize(name, expectedCount, count);
  return floatsOf(bytes.data(), static_cast<std::size_t>(count));
}

// Leaves the number of rows open. With rows of 1024, 8192 bytes hold 2048 values and pass as two
// rows, while 6144 bytes hold 1536 and are refused. The error then reports the row size as its
// expected number, not a total.
std::vector<float> loadFloatArrayMultipleOf(const fs::path& path, std::int64_t rowSize,
                                            const std::string& name) {
  if (!fs::exists(path)) throw LoadError::fileNotFound(name);
  const std::vector<std::uint8_t> bytes = readBytes(path);
  const auto count = static_cast<std::int64_t>(bytes.size() / 4);
  // Zero is a multiple of every row size, so an empty table needs its own test.
  if (count == 0 || count % rowSize != 0) throw LoadError::invalidSize(name, rowSize, count);
  return floatsOf(bytes.data(), static_cast<std::size_t>(count));
}

std::string formatIndices(const std::set<std::int64_t>& indices) {
  return formatShape(std::vector<std::int64_t>(indices.begin(), indices.end()));
}

// The layer index of "transformer.layers.<i><suffix>", or nullopt.
std::optional<std::int64_t> layerIndexOf(const std::string& name, std::string_view suffix) {
  constexpr std::string_view prefix = "transformer.layers.";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  const std::size_t dot = rest.find('.');
  // The suffix must match everything from the first dot on: "transformer.layers.3.self_attn/cache"
  // leaves "3" as digits, and a name with anything further after the suffix is refused.
  if (dot == std::string_view::npos || rest.substr(dot) != suffix) return std::nullopt;
  const std::string_view digits = rest.substr(0, dot);
  // Eighteen digits always fit a signed 64-bit integer, so stoll below cannot go out of range. The
  // digit test also refuses the signs and leading spaces that stoll would accept.
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoll(std::string(digits));
}

// Sorts the cache and offset tensors by layer, checks that the two sets agree, then copies them
// out in layer order. The voice name is used only in messages.
ReridaVorVoiceCacheSnapshot loadVoiceSnapshot(const fs::path& path, const std::string& voice) {
  const std::vector<std::uint8_t> file = readBytes(path);
  const auto tensors = detail::parseSafetensors(file, voice);
  const std::string prefix = voice + ".safetensors: ";

  // These pointers borrow from the parsed tensors, which must stay alive and unchanged until the
  // copying is done.
  std::map<std::int64_t, const SafetensorsTensor*> caches;
  std::map<std::int64_t, const SafetensorsTensor*> offsets;
  for (const auto& [name, tensor] : tensors) {
    if (const auto index = layerIndexOf(name, ".self_attn/cache")) caches[*index] = &tensor;
    if (const auto index = layerIndexOf(name, ".self_attn/offset")) offsets[*index] = &tensor;
  }
  if (caches.empty())
    throw LoadError::invalidSize(prefix + "no transformer.layers.*.self_attn/cache entries", 1, 0);
  std::set<std::int64_t> cacheIndices;
  std::set<std::int64_t> offsetIndices;
  for (const auto& entry : caches) cacheIndices.insert(entry.first);
  for (const auto& entry : offsets) offsetIndices.insert(entry.first);
  // Equal sets guarantee that the lookup of each layer's offset further down finds an entry.
  if (cacheIndices != offsetIndices) {
    throw LoadError::malformed(prefix +
                               "cache/offset layer indices differ (caches: " + formatIndices(cacheIndices) +
                               ", offsets: " + formatIndices(offsetIndices) + ")");
  }
  // The set iterates in ascending order, so a running counter finds the first gap: layers 0, 1, 3
  // stop at 3 with 2 expected. Passing also proves that layer 0 exists, which the shape lookup
  // below relies on.
  std::int64_t expected = 0;
  for (std::int64_t index : cacheIndices) {
    if (index != expected) {
      throw LoadError::invalidSize(
          prefix + "layer indices not contiguous (gap at " + std::to_string(expected) + ")", expected, index);
    }
    ++expected;
  }

  // Layer 0 sets the shape for all layers. Only the third dimension is free, and it becomes the
  // sequence length: [2, 1, 125, 16, 64] gives 125 and 256000 floats per layer.
  const std::vector<std::int64_t> shape0 = caches.at(0)->shape;
  if (shape0.size() != 5 || shape0[0] != 2 || shape0[1] != 1 || shape0[3] != 16 || shape0[4] != 64) {
    throw LoadError::malformed(prefix + "unexpected cache shape " + formatShape(shape0));
  }
  ReridaVorVoiceCacheSnapshot snapshot;
  snapshot.cacheSeqLen = shape0[2];
  // The map's ascending order, with no gaps, puts layer i at position i of the snapshot.
  for (const auto& [index, cache] : caches) {
    const std::string layer = std::to_string(index);
    if (cache->shape != shape0) {
      throw LoadError::malformed(prefix + "cache shape mismatch at layer " + layer + " (" +
                                 formatShape(cache->shape) + " vs " + formatShape(shape0) + ")");
    }
    // Must come before the copy, which divides the byte count by four on the assumption of 32-bit
    // floats.
    if (cache->dtype != "F32") {
      throw LoadError::malformed(prefix + "layer " + layer + " cache dtype " + cache->dtype + " (want F32)");
    }
    const SafetensorsTensor& offset = *offsets.at(index);
    // The parser matched byte counts to dtype and shape, so an I64 [1] holds its 8 bytes.
    if (offset.dtype != "I64" || offset.shape != std::vector<std::int64_t>{1}) {
      throw LoadError::malformed(prefix + "layer " + layer + " offset shape/dtype unexpected (" +
                                 formatShape(offset.shape) + ", " + offset.dtype + ")");
    }
    ReridaVorVoiceCacheSnapshot::LayerCache entry;
    // The tensor's byte offset is applied from the start of the whole file, header included.
    entry.cache = floatsOf(file.data() + cache->byteOffset, static_cast<std::size_t>(cache->byteCount / 4));
    std::memcpy(&entry.offset, file.data() + offset.byteOffset, sizeof(std::int64_t));
    snapshot.layers.push_back(std::move(entry));
  }
  return snapshot;
}

}  // namespace

// The two numbers matter only for invalidSize; the other factories pass just kind, message and
// text.
ReridaVorConstantsLoader::LoadError::LoadError(Kind kind, const std::string& message, std::string text,
                                               std::int64_t expected, std::int64_t actual)
    : rivulet::Error(message), kind_(kind), text_(std::move(text)), expected_(expected), actual_(actual) {}

ReridaVorConstantsLoader::LoadError ReridaVorConstantsLoader::LoadError::fileNotFound(
    const std::string& text) {
  return {Kind::fileNotFound, "ReridaVOR constants file not found: " + text, text};
}

// What the numbers count depends on the caller: floats for a fixed table, a row size against a
// float count for a table of rows, layer indices for a gap.
ReridaVorConstantsLoader::LoadError ReridaVorConstantsLoader::LoadError::invalidSize(const std::string& text,
                                                                                     std::int64_t expected,
                                                                                     std::int64_t actual) {
  return {Kind::invalidSize,
          "ReridaVOR constants size invalid: " + text + " (expected " + std::to_string(expected) +
              ", actual " + std::to_string(actual) + ")",
          text, expected, actual};
}

ReridaVorConstantsLoader::LoadError ReridaVorConstantsLoader::LoadError::malformed(const std::string& text) {
  return {Kind::malformed, "ReridaVOR constants malformed: " + text, text};
}

ReridaVorConstantsLoader::LoadError ReridaVorConstantsLoader::LoadError::tokenizerLoadFailed(
    const std::string& text) {
  return {Kind::tokenizerLoadFailed, "ReridaVOR tokenizer load failed: " + text, text};
}

// The bundle is built only at the end, so a failure at any step throws and returns nothing
// partial.
ReridaVorConstantsBundle ReridaVorConstantsLoader::load(const fs::path& languageRoot) {
  const fs::path constants = languageRoot / "constants_bin";
  std::vector<float> bos = loadFloatArray(constants / "bos_emb.bin", 32, "bos_emb");
  std::vector<float> table =
      loadFloatArrayMultipleOf(constants / "text_embed_table.bin", 1024, "text_embed_table");
  const fs::path tokenizerPath = constants / "tokenizer.model";
  if (!fs::exists(tokenizerPath)) throw LoadError::fileNotFound("tokenizer.model");
  const std::vector<std::uint8_t> model = readBytes(tokenizerPath);
  // The optional lets the tokenizer be constructed inside the try block and still be used after
  // it. Only construction is wrapped, so a read failure keeps its own exception type.
  std::optional<SentencePieceTokenizer> tokenizer;
  try {
    tokenizer.emplace(model);
  } catch (const std::exception& error) {
    throw LoadError::tokenizerLoadFailed(error.what());
  }
  // A missing file is accepted here, but one of the wrong size throws and fails the whole load.
  std::optional<std::vector<float>> bosBeforeVoice = loadBosBeforeVoiceIfPresent(constants);
  reridaVorConstantsLoaderLogger().info("Loaded ReridaVOR constants from " +
                                        languageRoot.filename().string());
  return ReridaVorConstantsBundle{std::move(bos), std::move(table), std::move(*tokenizer),
                                  std::move(bosBeforeVoice)};
}

std::optional<std::vector<float>> ReridaVorConstantsLoader::loadBosBeforeVoiceIfPresent(
    const fs::path& constantsDir) {
  const fs::path path = constantsDir / "bos_before_voice.bin";
  if (fs::exists(path)) return loadFloatArray(path, 1024, "bos_before_voice");
  reridaVorConstantsLoaderLogger().debug(
      "ReridaVOR constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will fail until the "
      "language pack is updated");
  return std::nullopt;
}

// Reduces a requested name to underscores, letters and numbers, so "my-voice 2" becomes
// "myvoice2"; different names can therefore reach the same file. An empty result means that
// nothing usable was left or that the name was not valid UTF-8.
std::string ReridaVorConstantsLoader::cleanVoiceName(const std::string& name) {
  if (!platform::unicode::isValidUtf8(name)) return {};
  std::string cleaned;
  // Going by grapheme cluster keeps or drops a letter together with its combining marks.
  for (const std::string& character : platform::unicode::graphemeClusters(name)) {
    if (character == "_" || TtsTextCharacters::isLetter(character) ||
        TtsTextCharacters::isNumber(character)) {
      cleaned += character;
    }
  }
  return cleaned;
}

ReridaVorVoiceData ReridaVorConstantsLoader::loadVoice(const std::string& name,
                                                       const fs::path& languageRoot) {
  const std::string cleaned = cleanVoiceName(name);
  // Without this test an empty name would look for a file called just ".safetensors". The message
  // shows the name as given, since nothing remains of the cleaned one.
  if (cleaned.empty()) throw LoadError::fileNotFound("invalid voice name: " + name);
  const fs::path path = languageRoot / "constants_bin" / (cleaned + ".safetensors");
  if (!fs::exists(path)) throw LoadError::fileNotFound(cleaned + ".safetensors");
  ReridaVorVoiceCacheSnapshot snapshot = loadVoiceSnapshot(path, cleaned);
  reridaVorConstantsLoaderLogger().info("Loaded ReridaVOR voice '" + cleaned + "' from safetensors (" +
                                        std::to_string(snapshot.layers.size()) +
                                        " layers, seq=" + std::to_string(snapshot.cacheSeqLen) + ")");
  // A voice loaded here carries its data in the snapshot alone; the first two members stay empty
  // and zero.
  return ReridaVorVoiceData{{}, 0, std::move(snapshot)};
}

}  // namespace rivulet
