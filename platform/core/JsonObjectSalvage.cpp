#include "platform/core/JsonObjectSalvage.hpp"

#include <cstddef>
#include <optional>

#include "platform/core/BoundedJson.hpp"

namespace platform {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }
  void skip() { ++at_; }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) skip();
  }

  // From an opening quote to just past its closing quote; nullopt when the text ends first.
  std::optional<std::string_view> quoted() {
    const std::size_t start = at_;
    for (skip(); !atEnd(); skip()) {
      if (peek() == '\\') {
        skip();
        if (atEnd()) break;
      } else if (peek() == '"') {
        skip();
        return text_.substr(start, at_ - start);
      }
    }
    return std::nullopt;
  }

  // A member's value: up to the comma or closing brace that ends it outside any nesting;
  // nullopt when the text ends first (the member was cut off).
  std::optional<std::string_view> value() {
    const std::size_t start = at_;
    int depth = 0;
    while (!atEnd()) {
      const char c = peek();
      if (c == '"') {
        if (!quoted()) return std::nullopt;
        continue;
      }
      if (depth == 0 && (c == ',' || c == '}')) return text_.substr(start, at_ - start);
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && depth > 0) --depth;
      skip();
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::pair<std::string, nlohmann::json>> salvageJsonObjectMembers(std::string_view text,
                                                                             int maxDepth) {
  std::vector<std::pair<std::string, nlohmann::json>> members;
  Scanner scan(text);
  scan.skipSpace();
  if (scan.atEnd() || scan.peek() != '{') return members;
  scan.skip();
  while (true) {
    scan.skipSpace();
    if (scan.atEnd()) return members;
    if (scan.peek() == '}') return members;
    // A member whose key is no JSON text is passed over up to the next member.
    std::optional<std::string_view> key;
    if (scan.peek() == '"') key = scan.quoted();
    scan.skipSpace();
    const bool separated = key && !scan.atEnd() && scan.peek() == ':';
    if (separated) scan.skip();
    scan.skipSpace();
    const auto value = scan.value();
    if (!value) return members;
    if (separated) {
      const auto name = parseBoundedJson(*key, std::nothrow, 1);
      auto parsed = parseBoundedJson(*value, std::nothrow, maxDepth);
      if (name.is_string() && !parsed.is_discarded())
        members.emplace_back(name.get<std::string>(), std::move(parsed));
    }
    if (scan.peek() == '}') return members;
    scan.skip();  // the comma
  }
}

}  // namespace platform
