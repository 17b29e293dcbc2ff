/*
 * Implements a configuration value that holds one kind at a time; kind_ says which field is
 * meaningful and must be checked before that field is read. JSON comes in through fromJsonTree or
 * decode, which differ on booleans and two-element arrays, and goes out through encode. Key
 * lookups give a null value when nothing is found, and the typed accessors give an empty optional
 * on a mismatch, so callers can chain lookups and check once at the end.
 */
#include "Tallow/config/Config.hpp"

#include <unicode/uchar.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "Tallow/core/TallowError.hpp"
#include "Tallow/text/Utf16.hpp"
#include "platform/core/Unicode.hpp"

namespace tallow {

namespace {

// An unsigned JSON number is an integer where it fits one, else the nearest float.
Config unsignedNumber(std::uint64_t value) {
  // 9223372036854775807 stays an integer; one more becomes a float.
  if (value <= static_cast<std::uint64_t>(INT64_MAX)) return Config(static_cast<std::int64_t>(value));
  return Config(static_cast<float>(value));
}

}  // namespace

Config::Config(std::int64_t value) : kind_(Kind::integer), integer_(value) {}
Config::Config(bool value) : kind_(Kind::boolean), boolean_(value) {}
Config::Config(float value) : kind_(Kind::floating), floating_(value) {}
Config::Config(BinaryDistinctString text) : kind_(Kind::string), text_(std::move(text)) {}
// The elements move into a shared const object, so they are not altered through it later; array()
// and dictionary() hand out copies.
Config::Config(Array elements)
    : kind_(Kind::array), array_(std::make_shared<const Array>(std::move(elements))) {}
Config::Config(Dictionary entries)
    : kind_(Kind::dictionary), dictionary_(std::make_shared<const Dictionary>(std::move(entries))) {}
// Tokens and strings share text_, so kind_ alone tells them apart.
Config::Config(Token token) : kind_(Kind::token), text_(std::move(token.second)), tokenId_(token.first) {}

Config Config::dictionaryLiteral(std::initializer_list<std::pair<BinaryDistinctString, Config>> pairs) {
  Dictionary entries;
  // When a key is repeated, the later pair wins.
  for (const auto& [key, value] : pairs) entries.insert_or_assign(key, value);
  return Config(std::move(entries));
}

Config Config::fromJsonTree(const nlohmann::json& json) { return fromJsonTree(json, 0); }

Config Config::fromJsonTree(const nlohmann::json& json, int depth) {
  // The outermost container has depth 0, and one at depth maxDepth is still accepted. Checking
  // before descending bounds the recursion; scalars never fail here, whatever their depth.
  if (json.is_structured() && depth > maxDepth)
    throw TallowError::invalidConfiguration("The configuration nests deeper than " +
                                            std::to_string(maxDepth) + " levels");
  switch (json.type()) {
    case nlohmann::json::value_t::object: {
      Dictionary entries;
      for (const auto& [key, value] : json.items())
        entries.emplace(BinaryDistinctString(key), fromJsonTree(value, depth + 1));
      return Config(std::move(entries));
    }
    case nlohmann::json::value_t::array: {
      Array elements;
      elements.reserve(json.size());
      for (const auto& element : json) elements.push_back(fromJsonTree(element, depth + 1));
      return Config(std::move(elements));
    }
    case nlohmann::json::value_t::string:
      return Config(BinaryDistinctString(json.get_ref<const std::string&>()));
    case nlohmann::json::value_t::boolean:
      // Booleans become the integers 1 and 0 here; boolean() reads them back as true and false,
      // but integer() also accepts them.
      return Config(static_cast<std::int64_t>(json.get<bool>() ? 1 : 0));
    case nlohmann::json::value_t::number_integer:
      return Config(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return unsignedNumber(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double value = json.get<double>();
      // Whole numbers become integers, so 2.0 is stored as 2 while 2.5 stays a float. The range
      // test must come before the cast, which is undefined outside the int64 range; the lower
      // bound, -2^63, fits, and the upper, 2^63, does not.
      if (std::isfinite(value) && std::trunc(value) == value && value >= -9.223372036854775808e18 &&
          value < 9.223372036854775808e18) {
        return Config(static_cast<std::int64_t>(value));
      }
      return Config(static_cast<float>(value));
    }
    default:
      return Config();
  }
}

// The counterpart of encode: booleans stay booleans, and an array of a non-negative integer and a
// string becomes a token, where fromJsonTree would give an integer and a plain array.
Config Config::decode(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null:
      return Config();
    case nlohmann::json::value_t::number_integer:
      return Config(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return unsignedNumber(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double value = json.get<double>();
      // The limit lies just below 2^63, so the cast stays in range. A larger whole number such as
      // 1e19 falls through to the float case.
      if (std::trunc(value) == value && std::fabs(value) < 9.2e18)
        return Config(static_cast<std::int64_t>(value));
      // A value too large for a float, such as 1e300, decodes to null rather than to infinity.
      if (std::isfinite(static_cast<float>(value))) return Config(static_cast<float>(value));
      return Config();
    }
    case nlohmann::json::value_t::boolean:
      return Config(json.get<bool>());
    case nlohmann::json::value_t::string:
      return Config(BinaryDistinctString(json.get_ref<const std::string&>()));
    case nlohmann::json::value_t::array: {
      // Unsigned ids are tested on their own because one above INT64_MAX would look negative to
      // the signed test below.
      if (json.size() == 2 && json[0].is_number_unsigned() && json[1].is_string()) {
        return Config(Token{json[0].get<std::uint64_t>(), BinaryDistinctString(json[1].get<std::string>())});
      }
      // JSON built in memory from a signed integer, as encode does, has the signed type even when
      // the value is not negative; parsed text gives the unsigned type.
      if (json.size() == 2 && json[0].is_number_integer() && json[0].get<std::int64_t>() >= 0 &&
          json[1].is_string()) {
        return Config(Token{json[0].get<std::uint64_t>(), BinaryDistinctString(json[1].get<std::string>())});
      }
      Array elements;
      for (const auto& element : json) elements.push_back(decode(element));
      return Config(std::move(elements));
    }
    case nlohmann::json::value_t::object: {
      Dictionary entries;
      for (const auto& [key, value] : json.items())
        entries.insert_or_assign(BinaryDistinctString(key), decode(value));
      return Config(std::move(entries));
    }
    default:
      return Config();
  }
}

// The kind can change on a round trip: a floating 2.0 decodes as the integer 2, which operator==
// still treats as equal, and an array of the integer 5 and the string "a" decodes as a token.
nlohmann::json Config::encode() const {
  switch (kind_) {
    case Kind::string:
      return text_.string();
    case Kind::integer:
      return integer_;
    case Kind::boolean:
      return boolean_;
    case Kind::floating:
      return floating_;
    case Kind::dictionary: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, value] : *dictionary_) out[key.string()] = value.encode();
      return out;
    }
    case Kind::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& element : *array_) out.push_back(element.encode());
      return out;
    }
    case Kind::token:
      // The id goes first, the order in which decode recognises a token.
      return nlohmann::json::array({tokenId_, text_.string()});
    case Kind::null:
      return nullptr;
  }
  return nullptr;
}

// Turns camel case into snake case: "maxLength" becomes "max_length". The underscore goes only
// before the first capital of a run, so "modelID" becomes "model_id" and "HTTPServer" becomes
// "httpserver".
BinaryDistinctString Config::uncamelCase(const BinaryDistinctString& key) {
  std::string out;
  bool hasPrevious = false;
  bool previousUpper = false;
  for (char32_t scalar : utf16::scalars(key.value())) {
    const auto category = u_charType(static_cast<UChar32>(scalar));
    const bool upper = category == U_UPPERCASE_LETTER || category == U_TITLECASE_LETTER;
    if (upper) {
      // No underscore is put before the first character, so a leading capital is only lowered.
      if (hasPrevious && !previousUpper) out += '_';
      std::string one;
      platform::unicode::appendUtf8(one, scalar);
      out += platform::unicode::toLower(one);
    } else {
      platform::unicode::appendUtf8(out, scalar);
    }
    hasPrevious = true;
    previousUpper = upper;
  }
  return BinaryDistinctString(out);
}

// The exact key is tried first and wins over its snake case form when both exist. A missing key,
// or a value that is not a dictionary, gives null, which can be indexed again.
Config Config::operator[](const BinaryDistinctString& key) const {
  if (kind_ != Kind::dictionary) return Config();
  if (auto found = dictionary_->find(key); found != dictionary_->end()) return found->second;
  if (auto found = dictionary_->find(uncamelCase(key)); found != dictionary_->end()) return found->second;
  return Config();
}

// An empty optional means that this value is not a dictionary.
std::optional<Config> Config::optionalMember(std::string_view name) const {
  if (kind_ != Kind::dictionary) return std::nullopt;
  return member(name);
}

std::optional<std::string> Config::string() const {
  if (kind_ != Kind::string) return std::nullopt;
  return text_.string();
}

// Strict: a floating 2.0 or a boolean gives no integer, whereas floating() also accepts integers.
std::optional<std::int64_t> Config::integer() const {
  if (kind_ != Kind::integer) return std::nullopt;
  return integer_;
}

std::optional<float> Config::floating() const {
  if (kind_ == Kind::floating) return floating_;
  // Large integers are rounded to the nearest float: 16777217 gives 16777216.
  if (kind_ == Kind::integer) return static_cast<float>(integer_);
  return std::nullopt;
}

std::optional<bool> Config::boolean() const {
  switch (kind_) {
    case Kind::boolean:
      return boolean_;
    case Kind::integer:
      // Only 1 reads as true; 2 reads as false, not as a mismatch.
      return integer_ == 1;
    case Kind::string: {
      // Case is ignored, so "TRUE" and "T" are true; other text, such as "yes", gives an empty
      // optional.
      const std::string lowered = platform::unicode::toLower(text_.string());
      if (lowered == "true" || lowered == "t" || lowered == "1") return true;
      if (lowered == "false" || lowered == "f" || lowered == "0") return false;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Config::Array> Config::array() const {
  if (kind_ != Kind::array) return std::nullopt;
  return *array_;
}

std::optional<Config::Dictionary> Config::dictionary() const {
  if (kind_ != Kind::dictionary) return std::nullopt;
  return *dictionary_;
}

// Elements that are not strings are left out: "a", 1, "b" gives "a", "b", so positions may differ
// from those in the array.
std::optional<std::vector<std::string>> Config::get() const {
  if (kind_ != Kind::array) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *array_) {
    if (auto text = element.string()) out.push_back(*text);
  }
  return out;
}

std::optional<std::pair<std::uint64_t, std::string>> Config::token() const {
  if (kind_ == Kind::token) return std::make_pair(tokenId_, text_.string());
  // A plain array also counts as a token when the text comes first and a non-negative id second,
  // the reverse of the order decode looks for.
  if (kind_ == Kind::array && array_->size() == 2 && (*array_)[0].kind_ == Kind::string &&
      (*array_)[1].kind_ == Kind::integer && (*array_)[1].integer_ >= 0) {
    return std::make_pair(static_cast<std::uint64_t>((*array_)[1].integer_), (*array_)[0].text_.string());
  }
  return std::nullopt;
}

// Compares across some kinds: an integer with a float, and a boolean with whatever boolean() can
// read. A null equals only another null.
bool operator==(const Config& a, const Config& b) {
  using Kind = Config::Kind;
  switch (a.kind_) {
    case Kind::string:
      if (b.kind_ == Kind::string) return a.text_ == b.text_;
      // Text that does not read as a boolean gives an empty optional here, which equals neither
      // true nor false.
      if (b.kind_ == Kind::boolean) return a.boolean() == b.boolean_;
      return false;
    case Kind::integer:
      if (b.kind_ == Kind::integer) return a.integer_ == b.integer_;
      if (b.kind_ == Kind::floating) return static_cast<float>(a.integer_) == b.floating_;
      if (b.kind_ == Kind::boolean) return (a.integer_ == 1) == b.boolean_;
      return false;
    case Kind::boolean: {
      // Reads the other side by the same rules as the string and integer cases above, so swapping
      // the operands gives the same answer.
      const auto other = b.boolean();
      return other && *other == a.boolean_;
    }
    case Kind::floating:
      if (b.kind_ == Kind::floating) return a.floating_ == b.floating_;
      if (b.kind_ == Kind::integer) return a.floating_ == static_cast<float>(b.integer_);
      return false;
    case Kind::dictionary: {
      if (b.kind_ != Kind::dictionary || a.dictionary_->size() != b.dictionary_->size()) return false;
      // With equal sizes and unique keys, finding each entry of one side in the other is enough.
      // Values are compared by these same rules, so an integer 1 matches a 1.0 inside a
      // dictionary.
      for (const auto& [key, value] : *a.dictionary_) {
        const auto found = b.dictionary_->find(key);
        if (found == b.dictionary_->end() || !(value == found->second)) return false;
      }
      return true;
    }
    case Kind::array:
      return b.kind_ == Kind::array && *a.array_ == *b.array_;
    case Kind::token:
      return b.kind_ == Kind::token && a.tokenId_ == b.tokenId_ && a.text_ == b.text_;
    case Kind::null:
      return b.kind_ == Kind::null;
  }
  return false;
}

namespace {
// The seed is shifted and mixed in unevenly, so exchanging seed and value generally changes the
// result.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
}  // namespace

std::size_t Config::hash() const {
  switch (kind_) {
    case Kind::null:
      return combine(0, 0);
    case Kind::string:
      return combine(1, text_.hash());
    case Kind::integer:
      return combine(2, std::hash<std::int64_t>{}(integer_));
    case Kind::boolean:
      return combine(3, boolean_);
    case Kind::floating:
      // 0.0 and -0.0 compare equal but have different bits, so both are hashed as 0.
      return combine(4, floating_ == 0 ? 0 : std::bit_cast<std::uint32_t>(floating_));
    case Kind::dictionary: {
      std::size_t entries = 0;
      // Adding the entry hashes makes the sum independent of the order in which the entries are
      // visited.
      for (const auto& [key, value] : *dictionary_) entries += combine(key.hash(), value.hash());
      return combine(5, entries);
    }
    case Kind::array: {
      std::size_t seed = 6;
      // Each step feeds the last result back in, so the order of elements counts, as it does in
      // equality.
      for (const auto& element : *array_) seed = combine(seed, element.hash());
      return seed;
    }
    case Kind::token:
      return combine(combine(7, tokenId_), text_.hash());
  }
  return 0;
}

// Text for people rather than JSON: a dictionary prints as {[a: 1]}, an array as [[1, 2]] and a
// token as (5, a).
std::string Config::description() const {
  switch (kind_) {
    case Kind::string:
      return "\"" + text_.string() + "\"";
    case Kind::integer:
      return std::to_string(integer_);
    case Kind::boolean:
      return boolean_ ? "true" : "false";
    case Kind::floating: {
      char buffer[64];
      // Gives the shortest text that reads back as the same float, whatever the locale.
      const auto result = std::to_chars(buffer, buffer + sizeof(buffer), floating_);
      std::string text(buffer, result.ptr);
      // Adds ".0" so that a floating 2 prints as "2.0" and can be told from an integer; text with
      // a point or an exponent is left as it is.
      if (std::isfinite(floating_) && text.find_first_of(".en") == std::string::npos) text += ".0";
      return text;
    }
    case Kind::dictionary: {
      // The colon tells an empty dictionary from an empty array, which prints as [[]].
      if (dictionary_->empty()) return "{[:]}";
      std::string out = "{[";
      bool first = true;
      for (const auto& [key, value] : *dictionary_) {
        if (!first) out += ", ";
        first = false;
        out += key.string() + ": " + value.description();
      }
      return out + "]}";
    }
    case Kind::array: {
      std::string out = "[[";
      for (std::size_t i = 0; i < array_->size(); ++i) out += (i ? ", " : "") + (*array_)[i].description();
      return out + "]]";
    }
    case Kind::token:
      return "(" + std::to_string(tokenId_) + ", " + text_.string() + ")";
    case Kind::null:
      return "null";
  }
  return "null";
}

}  // namespace tallow
