// Why bytes do not hold a vocabulary list; `what()` names the entry and the member at
// fault, in words a user editing the file by hand can act on.
#pragma once

#include <cstddef>
#include <string_view>

#include "Quedra/core/Error.hpp"

namespace quedra {

class VocabularyListError : public Error {
 public:
  enum class Kind {
    notJson,     // "not valid JSON"
    notAnArray,  // "not a JSON array of entries"
    badEntry,    // "entry <n>: <cause>", e.g. "entry 2: missing member \"id\""
  };

  static VocabularyListError notJson();
  static VocabularyListError notAnArray();
  // `position` counts from 1; `cause` is what is wrong with the entry.
  static VocabularyListError badEntry(std::size_t position, std::string_view cause);

  Kind kind() const noexcept { return kind_; }

 private:
  VocabularyListError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

  Kind kind_;
};

}  // namespace quedra
