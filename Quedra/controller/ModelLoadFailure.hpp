// The last model load that failed: which model, and why in the words of its error. The
// Models page shows it on that model's card until the next load starts.
#pragma once

#include <string>

namespace quedra {

struct ModelLoadFailure {
  std::string model;
  std::string reason;
  friend bool operator==(const ModelLoadFailure&, const ModelLoadFailure&) = default;
};

}  // namespace quedra
