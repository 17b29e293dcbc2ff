// An ordered list of HTTP header fields with case-insensitive lookup. Thread-compatible.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Appends a field; an existing field of the same name stays.
  void add(std::string name, std::string value);
  // Replaces every field of this name with one field.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The value of the named field; several fields of one name are joined with ", ".
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Field> fields_;
};

// ASCII case-insensitive equality, as header names compare.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
