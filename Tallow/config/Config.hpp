// The dynamically typed JSON value of model and tokenizer configurations: one of eight
// cases (string, integer, boolean, floating, dictionary, array, token, null), dictionaries
// keyed by binary-distinct strings. Member lookups fall back to the snake_case form of a
// camelCase name and chain through null; typed readers yield nothing for the wrong case.
// Immutable value (children shared between copies); thread-safe to read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tallow/text/BinaryDistinctString.hpp"

namespace tallow {

class Config {
 public:
  enum class Kind { string, integer, boolean, floating, dictionary, array, token, null };
  using Dictionary = std::unordered_map<BinaryDistinctString, Config, BinaryDistinctStringHash>;
  using Array = std::vector<Config>;
  using Token = std::pair<std::uint64_t, BinaryDistinctString>;

  Config() = default;  // null
  Config(std::nullptr_t) {}
  Config(int value) : Config(static_cast<std::int64_t>(value)) {}
  Config(std::int64_t value);
  Config(bool value);
  Config(float value);
  Config(double value) : Config(static_cast<float>(value)) {}
  Config(const char* text) : Config(BinaryDistinctString(text)) {}
  Config(const std::string& text) : Config(BinaryDistinctString(text)) {}
  Config(BinaryDistinctString text);
  Config(Array elements);
  Config(Dictionary entries);
  Config(Token token);
  // Pairs in order; a repeated key keeps its last value.
  static Config dictionaryLiteral(std::initializer_list<std::pair<BinaryDistinctString, Config>> pairs);
  static Config arrayLiteral(std::initializer_list<Config> elements) { return Config(Array(elements)); }

  // How deep fromJsonTree follows objects and arrays: configuration files nest a handful of
  // levels, and converting recurses once per level, so a deeper tree would exhaust the stack.
  static constexpr int maxDepth = 64;

  // A parsed JSON document: objects, arrays, strings; integral numbers within 64 bits and
  // true/false (1/0) become integers; other numbers 32-bit floats; null is null. Throws
  // TallowError(invalidConfiguration) for objects and arrays nested deeper than maxDepth
  // below the root.
  static Config fromJsonTree(const nlohmann::json& json);
  // Structured decoding: booleans stay booleans, [unsigned, string] is a token, a number
  // fitting neither an integer nor a float is null. Never fails.
  static Config decode(const nlohmann::json& json);
  nlohmann::json encode() const;

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::null; }

  // The entry under the key, else under its snake_case form, else null; null when this is
  // not a dictionary.
  Config operator[](const BinaryDistinctString& key) const;
  Config member(std::string_view name) const { return (*this)[BinaryDistinctString(name)]; }
  // Absent when this is not a dictionary; otherwise the entry or a present null.
  std::optional<Config> optionalMember(std::string_view name) const;
  static BinaryDistinctString uncamelCase(const BinaryDistinctString& key);

  std::optional<std::string> string() const;
  std::optional<std::int64_t> integer() const;
  std::optional<float> floating() const;
  std::optional<bool> boolean() const;
  std::optional<Array> array() const;
  std::optional<Dictionary> dictionary() const;
  std::optional<std::vector<std::string>> get() const;
  std::optional<std::pair<std::uint64_t, std::string>> token() const;

  friend bool operator==(const Config& a, const Config& b);
  std::size_t hash() const;
  std::string description() const;

 private:
  static Config fromJsonTree(const nlohmann::json& json, int depth);

  Kind kind_ = Kind::null;
  BinaryDistinctString text_;
  std::int64_t integer_ = 0;
  bool boolean_ = false;
  float floating_ = 0;
  std::uint64_t tokenId_ = 0;
  std::shared_ptr<const Dictionary> dictionary_;
  std::shared_ptr<const Array> array_;
};

}  // namespace tallow
