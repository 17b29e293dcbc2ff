/*
 * Turns a token's nested fields into text candidates one at a time, handing each to a visitor as
 * soon as it is finished. The walk is recursive and driven by callbacks: the end of an inner list
 * resumes its outer list, and a true result unwinds every level. One budget is shared by all
 * nesting levels, so it limits complete candidates, not orders per list.
 */
#include "text_processing/src/fst/Candidates.hpp"

#include <algorithm>
#include <numeric>

namespace text_processing::fst {

namespace {

using Visit = std::function<bool(const std::string&)>;

class Enumerator {
 public:
  Enumerator(const Visit& visit, std::size_t budget) : visit_(visit), budget_(budget) {}

  bool offer(const std::string& candidate) {
    // The visitor is not called here. found_ is still false, because an accepted candidate would
    // already have ended the walk.
    if (budget_ == 0) return true;  // stop the whole walk
    --budget_;
    found_ = visit_(candidate);
    return found_;
  }

  bool found() const { return found_; }

  // Walks every order of `list`; `next` receives each finished candidate and answers
  // whether to stop.
  bool list(const FieldList& list, const Visit& next) {
    std::vector<std::size_t> order(list.size());
    // Positions are permuted rather than fields, so two equal fields still yield repeated
    // candidates. An empty list has one order and produces one empty string.
    std::iota(order.begin(), order.end(), 0);
    const bool keepOrder = std::any_of(
        list.begin(), list.end(), [](const Field& f) { return std::holds_alternative<OrderFlag>(f.value); });
    do {
      if (fields(list, order, 0, std::string(), next)) return true;
    } while (!keepOrder && std::next_permutation(order.begin(), order.end()));
    return false;
  }

 private:
  bool fields(const FieldList& list, const std::vector<std::size_t>& order, std::size_t index,
              const std::string& partial, const Visit& next) {
    if (index == order.size()) return next(partial);
    const Field& field = list[order[index]];
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      return fields(list, order, index + 1, partial + field.name + ": \"" + *text + "\" ", next);
    }
    if (std::holds_alternative<OrderFlag>(field.value)) {
      return fields(list, order, index + 1, partial + field.name + ": true ", next);
    }
    const auto& nested = std::get<FieldList>(field.value);
    // The rest of the outer list runs inside the callback, so each order of the nested list is
    // combined with the fields that follow it.
    return this->list(nested, [&](const std::string& inner) {
      return fields(list, order, index + 1, partial + " " + field.name + " { " + inner + " } ", next);
    });
  }

  const Visit& visit_;
  std::size_t budget_;
  bool found_ = false;
};

}  // namespace

bool forEachCandidate(const FieldList& fields, const Visit& visit, std::size_t budget) {
  Enumerator walk(visit, budget);
  walk.list(fields, [&](const std::string& candidate) { return walk.offer(candidate); });
  return walk.found();
}

std::vector<std::string> candidates(const FieldList& fields, std::size_t limit) {
  std::vector<std::string> out;
  forEachCandidate(
      fields,
      [&](const std::string& candidate) {
        out.push_back(candidate);
        return false;
      },
      limit);
  return out;
}

}  // namespace text_processing::fst
