// The process-wide table of the user's replacement rules.
//
// A list of (lower-cased spoken form, written form) pairs under a reader-writer lock:
// lookups share it for one lookup, changes hold it exclusively for one change. Thread-safe.
// Callers pass valid UTF-8; the C boundary filters everything else out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace text_processing {

class RuleTable {
 public:
  // The one table of the process, created on first use.
  static RuleTable& shared();

  RuleTable() = default;
  RuleTable(const RuleTable&) = delete;
  RuleTable& operator=(const RuleTable&) = delete;

  // Replaces the written form of the rule whose spoken form equals lower-case(spoken), or
  // appends a new rule at the end.
  void add(std::string_view spoken, std::string_view written);
  // Removes every rule whose spoken form equals lower-case(spoken); true when any went.
  bool remove(std::string_view spoken);
  void clear();
  std::size_t count() const;

  // The written form of the first rule whose spoken form equals the trimmed, lower-cased
  // text; nothing when no rule matches.
  std::optional<std::string> parse(std::string_view text) const;

  // As `parse`, for a probe that is already trimmed and lower-cased.
  std::optional<std::string> find(std::string_view probe) const;

  // The spoken forms of the rules that have the lower-case word `word` among their words.
  std::vector<std::string> spokenFormsContaining(std::string_view word) const;

  // True when some rule's spoken form begins with the lower-case word `firstWord` (followed
  // by a space or nothing): spans that begin with any other word need no lookup.
  bool mayBeginWith(std::string_view firstWord) const;

 private:
  struct Rule {
    std::string spoken;
    std::string written;
  };

  // Lets the indexes be searched with a string_view, without building a string per probe.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Index = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;

  void reindex() QUEDRA_REQUIRES(lock_);

  mutable platform::SharedMutex lock_;
  // Rules in insertion order, and their positions by spoken form: spoken forms are unique,
  // so the first rule that matches a probe is the only one, found without a scan.
  std::vector<Rule> rules_ QUEDRA_GUARDED_BY(lock_);
  Index index_ QUEDRA_GUARDED_BY(lock_);
  // How many rules begin with each first word.
  Index firstWords_ QUEDRA_GUARDED_BY(lock_);
};

}  // namespace text_processing
