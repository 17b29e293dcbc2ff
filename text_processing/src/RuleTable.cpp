/*
 * Keeps the rules in a vector and two indexes beside it, one from spoken form to position and one
 * from first word to a count. Each change updates all three under the writer lock, so that readers
 * find them in step. Keys are lower-cased on the way in, and parse lower-cases and trims its text
 * before it goes through find.
 */
#include "text_processing/src/RuleTable.hpp"

#include <algorithm>
#include <utility>

#include "text_processing/src/core/Text.hpp"

namespace text_processing {
namespace {

// Without a space, find gives npos and substr takes the whole form.
std::string firstWordOf(std::string_view spoken) { return std::string(spoken.substr(0, spoken.find(' '))); }

}  // namespace

RuleTable& RuleTable::shared() {
  static RuleTable instance;
  return instance;
}

void RuleTable::reindex() {
  index_.clear();
  firstWords_.clear();
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    index_.emplace(rules_[i].spoken, i);
    ++firstWords_[firstWordOf(rules_[i].spoken)];
  }
}

void RuleTable::add(std::string_view spoken, std::string_view written) {
  std::string key = text::lower(spoken);
  platform::WriterLock guard(lock_);
  auto found = index_.find(key);
  if (found != index_.end()) {
    // The rule keeps its position, so the indexes stay valid.
    rules_[found->second].written = std::string(written);
    return;
  }
  // The position is the size before the push, and both indexes read the key before it is moved
  // into the rule.
  index_.emplace(key, rules_.size());
  ++firstWords_[firstWordOf(key)];
  rules_.push_back(Rule{std::move(key), std::string(written)});
}

bool RuleTable::remove(std::string_view spoken) {
  const std::string key = text::lower(spoken);
  platform::WriterLock guard(lock_);
  if (std::erase_if(rules_, [&](const Rule& r) { return r.spoken == key; }) == 0) return false;
  // Erasing shifts the rules behind the gap: with the first of three gone, positions 1 and 2
  // become 0 and 1.
  reindex();
  return true;
}

void RuleTable::clear() {
  platform::WriterLock guard(lock_);
  rules_.clear();
  index_.clear();
  firstWords_.clear();
}

std::size_t RuleTable::count() const {
  platform::ReaderLock guard(lock_);
  return rules_.size();
}

std::optional<std::string> RuleTable::find(std::string_view probe) const {
  platform::ReaderLock guard(lock_);
  if (rules_.empty()) return std::nullopt;
  auto found = index_.find(probe);
  if (found == index_.end()) return std::nullopt;
  // The copy is made while the lock is held, so a later change cannot reach it.
  return rules_[found->second].written;
}

std::vector<std::string> RuleTable::spokenFormsContaining(std::string_view word) const {
  std::vector<std::string> forms;
  platform::ReaderLock guard(lock_);
  for (const Rule& rule : rules_) {
    for (auto piece : text::words(rule.spoken)) {
      if (piece == word) {
        forms.push_back(rule.spoken);
        // A form that holds the word twice is listed once.
        break;
      }
    }
  }
  return forms;
}

bool RuleTable::mayBeginWith(std::string_view firstWord) const {
  platform::ReaderLock guard(lock_);
  return firstWords_.find(firstWord) != firstWords_.end();
}

std::optional<std::string> RuleTable::parse(std::string_view text) const {
  const std::string lowered = text::lower(text);
  return find(text::trim(lowered));
}

}  // namespace text_processing
