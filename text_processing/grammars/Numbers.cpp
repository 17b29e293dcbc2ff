#include "text_processing/grammars/Numbers.hpp"

#include <map>

namespace grammars {

bool GroupPlace::last() const {
  for (int s = 0; s < scale; ++s) {
    if (nonzeroAt(s)) return false;
  }
  return true;
}

namespace {

std::string padded(int value, int width) {
  std::string digits = std::to_string(value);
  return std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

int power10(int n) {
  int p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// One group's map for a fixed place: every value of the given digit count (the leading
// group has no leading zero).
Fst groupMap(const NumberSystem& system, GroupPlace place, int digits, bool leading,
             const std::function<bool(const std::string&)>& keepDigits) {
  Pairs pairs;
  std::string words;  // every entry, to find a map built before
  const int from = leading ? power10(digits - 1) : 1;
  for (int v = from; v < power10(digits); ++v) {
    std::string key = padded(v, digits);
    if (keepDigits && !keepDigits(key)) continue;
    place.value = v;
    pairs.emplace_back(key, system.group(place));
    words += key + '\n' + pairs.back().second + '\n';
  }
  // Most places of a number read their group the same way: build each distinct map once.
  static std::map<std::string, Fst> built;
  auto found = built.find(words);
  if (found != built.end()) return found->second;
  return built.emplace(std::move(words), stringMap(pairs)).first->second;
}

}  // namespace

Fst numberWords(const NumberSystem& system, int maxDigits,
                const std::function<bool(const std::string&)>& keep) {
  // Several classes read numbers the same way: build each reading once.
  static std::map<std::pair<const NumberSystem*, int>, Fst> built;
  if (!keep) {
    auto found = built.find({&system, maxDigits});
    if (found != built.end()) return found->second;
  }
  const auto& sizes = system.groupSizes;
  std::vector<Fst> numbers;
  if (!system.zero.empty() && (!keep || keep("0"))) numbers.push_back(cross("0", system.zero));
  int below = 0;  // digits in the groups under the leading one
  for (int top = 0; top < static_cast<int>(sizes.size()); ++top) {
    for (int lead = 1; lead <= sizes[top] && below + lead <= maxDigits; ++lead) {
      // Every pattern of zero and non-zero groups under the leading one.
      for (unsigned pattern = 0; pattern < (1u << top); ++pattern) {
        GroupPlace place;
        place.top = top;
        place.nonzero.assign(static_cast<std::size_t>(top + 1), false);
        place.nonzero[top] = true;
        for (int s = 0; s < top; ++s) place.nonzero[s] = (pattern >> s) & 1u;
        const bool onlyLeading = pattern == 0;
        Fst number = accept("");
        for (int s = top; s >= 0; --s) {
          place.scale = s;
          Fst part;
          if (s == top) {
            // The value filter sees whole numbers only when one group holds them.
            std::function<bool(const std::string&)> filter;
            if (keep && onlyLeading && top == 0) filter = keep;
            part = groupMap(system, place, lead, true, filter);
          } else if (place.nonzero[s]) {
            part = groupMap(system, place, sizes[s], false, {});
          } else {
            part = drop(std::string(static_cast<std::size_t>(sizes[s]), '0'));
          }
          append(number, part);
        }
        numbers.push_back(number);
      }
    }
    below += sizes[top];
  }
  Fst all = unionOf(numbers);
  optimize(all);
  if (!keep) built.emplace(std::make_pair(&system, maxDigits), all);
  return all;
}

std::string spell(const NumberSystem& system, unsigned long long value) {
  if (value == 0) return system.zero;
  std::vector<int> groups;
  for (int size : system.groupSizes) {
    const unsigned long long base = static_cast<unsigned long long>(power10(size));
    groups.push_back(static_cast<int>(value % base));
    value /= base;
    if (value == 0) break;
  }
  GroupPlace place;
  place.top = static_cast<int>(groups.size()) - 1;
  for (int g : groups) place.nonzero.push_back(g != 0);
  std::string words;
  for (int s = place.top; s >= 0; --s) {
    if (!groups[s]) continue;
    place.scale = s;
    place.value = groups[s];
    words += system.group(place);
  }
  return words;
}

Fst ungroupDigits(std::string_view separator) {
  const Fst d = digit();
  const Fst group = concat({drop(separator), d, d, d});
  return unionOf({plus(d), concat({repeat(d, 1, 3), plus(group)})});
}

Fst ungroupIndianDigits(std::string_view separator) {
  const Fst d = digit();
  return concat({repeat(d, 1, 2), star(concat({drop(separator), d, d})), drop(separator), d, d, d});
}

}  // namespace grammars
