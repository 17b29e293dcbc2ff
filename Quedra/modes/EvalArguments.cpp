/*
 * Walks the arguments once after the marker and lets position decide what each one means.
 */
#include "Quedra/modes/EvalArguments.hpp"

#include <algorithm>

namespace quedra {

std::optional<EvalArguments> EvalArguments::parse(const std::vector<std::string>& arguments) {
  auto it = std::find(arguments.begin(), arguments.end(), "--eval-transcribe");
  if (it == arguments.end() || std::next(it) == arguments.end()) return std::nullopt;
  EvalArguments parsed;
  bool haveModel = false;
  for (++it; it != arguments.end(); ++it) {
    if (*it == "--vocabulary") {
      if (std::next(it) == arguments.end()) return std::nullopt;
      // Takes the next element whatever it looks like and steps past it: "m --vocabulary d a"
      // gives model m, dictionary d and the one audio path a.
      parsed.vocabularyPath = *++it;
    } else if (!haveModel) {
      parsed.model = *it;
      haveModel = true;
    } else {
      parsed.audioPaths.push_back(*it);
    }
  }
  if (!haveModel || parsed.audioPaths.empty()) return std::nullopt;
  return parsed;
}

}  // namespace quedra
