// The evaluation mode's command line: the model id, an optional dictionary path and the
// audio paths after "--eval-transcribe". A plain value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quedra {

struct EvalArguments {
  std::string model;
  std::optional<std::string> vocabularyPath;  // the last "--vocabulary" wins
  std::vector<std::string> audioPaths;

  // The arguments after the first "--eval-transcribe" in `arguments`; nullopt for a usage
  // error (no such element, nothing after it, no model id, no audio path, or
  // "--vocabulary" as the last element). Any other element is the model id when none was
  // seen yet, else one more audio path.
  static std::optional<EvalArguments> parse(const std::vector<std::string>& arguments);

  friend bool operator==(const EvalArguments&, const EvalArguments&) = default;
};

}  // namespace quedra
