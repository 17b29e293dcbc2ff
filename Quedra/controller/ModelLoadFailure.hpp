// The last model load that failed: which model, why in the words of its error, and whether
// the model's files were on this computer when it began (a load rather than a download).
// The Models page shows it on that model's card until the next load starts.
#pragma once

#include <string>

namespace quedra {

struct ModelLoadFailure {
  std::string model;
  std::string reason;
  bool onComputer = false;
  friend bool operator==(const ModelLoadFailure&, const ModelLoadFailure&) = default;
};

}  // namespace quedra
