/*
 * Reads a vocabulary from JSON text. parse() chooses between the array and object forms and uses
 * parseTokenId() to turn object keys into ids. A piece that is not a string rejects the whole
 * text, whereas a key that is no id loses only its own entry.
 */
#include "Rivulet/asr/PieceVocabularyFile.hpp"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/BoundedJson.hpp"

namespace rivulet::PieceVocabularyFile {

std::optional<std::int64_t> parseTokenId(std::string_view key) {
  std::string_view digits = key;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes "-" but not "+": parse the unsigned-looking text with the sign put back.
  const std::string text = key.front() == '-' ? "-" + std::string(digits) : std::string(digits);
  std::int64_t id = 0;
  // Digits alone do not guarantee a fit: "9223372036854775808" is one past the 64-bit maximum and
  // is rejected here.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<Vocabulary> parse(std::string_view json, bool acceptArray) {
  const nlohmann::json root = platform::parseBoundedJson(json, std::nothrow);
  if (root.is_discarded()) return std::nullopt;
  Vocabulary vocabulary;
  if (root.is_array() && acceptArray) {
    std::int64_t id = 0;
    for (const auto& piece : root) {
      if (!piece.is_string()) return std::nullopt;
      vocabulary.emplace(id++, piece.get<std::string>());
    }
    return vocabulary;
  }
  if (!root.is_object()) return std::nullopt;
  vocabulary.reserve(root.size());
  for (const auto& [key, value] : root.items()) {
    if (!value.is_string()) return std::nullopt;
    // Assignment lets a later key replace an earlier one. nlohmann::json iterates in sorted key
    // order, so "7" replaces "07" wherever they stand in the text.
    if (const auto id = parseTokenId(key)) vocabulary[*id] = value.get<std::string>();
  }
  return vocabulary;
}

}  // namespace rivulet::PieceVocabularyFile
