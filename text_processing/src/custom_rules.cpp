/*
 * Maps lower-cased spoken forms to written ones in one process-wide table that several threads may
 * share. Changes hold its lock exclusively and lookups hold it shared. The rule list, the index of
 * positions and the first-word counts describe the same rules, so adding, removing or clearing
 * updates them together under one lock hold.
 */
#include "text_processing/src/custom_rules.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text_processing/src/text.hpp"

namespace text_processing::custom_rules {
namespace {

struct Rule {
  std::string spoken;
  std::string written;
};

// Lets the index be searched with a string_view, without building a string per probe.
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Rules in insertion order, and their positions by spoken form: spoken forms are unique, so
// the first rule that matches a probe is the only one, found without a scan.
struct Table {
  std::shared_mutex lock;
  std::vector<Rule> rules;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;
  // How many rules begin with each first word.
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> firstWords;

  void reindex() {
    index.clear();
    firstWords.clear();
    for (std::size_t i = 0; i < rules.size(); ++i) {
      index.emplace(rules[i].spoken, i);
      ++firstWords[firstWordOf(rules[i].spoken)];
    }
  }

  // For "new york" this is "new"; with no space find gives npos and the whole form is taken.
  static std::string firstWordOf(std::string_view spoken) { return std::string(spoken.substr(0, spoken.find(' '))); }
};

Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

void add_rule(std::string_view spoken, std::string_view written) {
  std::string key = text::lower(spoken);
  auto& t = table();
  std::unique_lock guard(t.lock);
  auto found = t.index.find(key);
  if (found != t.index.end()) {
    // A known spoken form keeps its place in the order and only its written form changes, so index
    // and counts stay right.
    t.rules[found->second].written = std::string(written);
    return;
  }
  // The new rule's position is the size before the push, and `key` is copied here because it is
  // moved into the rule last.
  t.index.emplace(key, t.rules.size());
  ++t.firstWords[Table::firstWordOf(key)];
  t.rules.push_back(Rule{std::move(key), std::string(written)});
}

bool remove_rule(std::string_view spoken) {
  const std::string key = text::lower(spoken);
  auto& t = table();
  std::unique_lock guard(t.lock);
  if (std::erase_if(t.rules, [&](const Rule& r) { return r.spoken == key; }) == 0) return false;
  // Erasing shifts the rules behind the removed one down, so stored positions have to be rebuilt.
  t.reindex();
  return true;
}

void clear_rules() {
  auto& t = table();
  std::unique_lock guard(t.lock);
  t.rules.clear();
  t.index.clear();
  t.firstWords.clear();
}

std::size_t rule_count() {
  auto& t = table();
  std::shared_lock guard(t.lock);
  return t.rules.size();
}

std::optional<std::string> find(std::string_view probe) {
  auto& t = table();
  std::shared_lock guard(t.lock);
  if (t.rules.empty()) return std::nullopt;
  // The probe is compared as it is, so it must already be lower-case, as parse() makes it.
  auto found = t.index.find(probe);
  if (found == t.index.end()) return std::nullopt;
  return t.rules[found->second].written;
}

std::vector<std::string> spoken_forms_containing(std::string_view word) {
  std::vector<std::string> forms;
  auto& t = table();
  std::shared_lock guard(t.lock);
  for (const Rule& rule : t.rules) {
    for (auto piece : text::words(rule.spoken)) {
      if (piece == word) {
        forms.push_back(rule.spoken);
        // A form that holds the word twice is still listed once.
        break;
      }
    }
  }
  return forms;
}

bool may_begin_with(std::string_view first_word) {
  auto& t = table();
  std::shared_lock guard(t.lock);
  return t.firstWords.find(first_word) != t.firstWords.end();
}

std::optional<std::string> parse(std::string_view text) {
  const std::string lowered = text::lower(text);
  return find(text::trim(lowered));
}

}  // namespace text_processing::custom_rules
