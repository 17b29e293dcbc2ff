#include "text_processing/src/custom_rules.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/core/Unicode.hpp"

namespace text_processing::custom_rules {
namespace {

struct Rule {
  std::string spoken;
  std::string written;
};

struct Table {
  std::shared_mutex lock;
  std::vector<Rule> rules;
};

Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

void add_rule(std::string_view spoken, std::string_view written) {
  std::string key = platform::unicode::toLower(spoken);
  auto& t = table();
  std::unique_lock guard(t.lock);
  auto found = std::find_if(t.rules.begin(), t.rules.end(), [&](const Rule& r) { return r.spoken == key; });
  if (found != t.rules.end()) {
    found->written = std::string(written);
  } else {
    t.rules.push_back(Rule{std::move(key), std::string(written)});
  }
}

bool remove_rule(std::string_view spoken) {
  const std::string key = platform::unicode::toLower(spoken);
  auto& t = table();
  std::unique_lock guard(t.lock);
  return std::erase_if(t.rules, [&](const Rule& r) { return r.spoken == key; }) > 0;
}

void clear_rules() {
  auto& t = table();
  std::unique_lock guard(t.lock);
  t.rules.clear();
}

std::size_t rule_count() {
  auto& t = table();
  std::shared_lock guard(t.lock);
  return t.rules.size();
}

std::optional<std::string> parse(std::string_view text) {
  const std::string probe(platform::unicode::trimWhitespace(platform::unicode::toLower(text)));
  auto& t = table();
  std::shared_lock guard(t.lock);
  for (const Rule& rule : t.rules) {
    if (rule.spoken == probe) return rule.written;
  }
  return std::nullopt;
}

}  // namespace text_processing::custom_rules
