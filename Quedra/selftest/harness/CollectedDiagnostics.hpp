// Collects what a store reports through its diagnostic sink, for the file checks of History
// and Stats to compare. Copies share one list, so the sink may outlive the check's copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quedra::selftest {

template <typename Diagnostic>
struct CollectedDiagnostics {
  std::shared_ptr<std::vector<Diagnostic>> list = std::make_shared<std::vector<Diagnostic>>();

  auto sink() const {
    return [list = list](const Diagnostic& diagnostic) { list->push_back(diagnostic); };
  }
  auto categories() const {
    std::vector<decltype(Diagnostic::category)> out;
    for (const auto& each : *list) out.push_back(each.category);
    return out;
  }
  // "[version category, ...]", for failure messages.
  std::string text() const {
    std::string out = "[";
    for (const auto& each : *list)
      out += (out.size() > 1 ? ", " : "") + each.appVersion + " " + each.category.description();
    return out + "]";
  }
};

}  // namespace quedra::selftest
