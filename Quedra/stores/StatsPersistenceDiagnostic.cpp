/*
 * Turns a storage problem of the statistics into text and logs it. `make` adds the application
 * version to a category, and `log` passes both on under "stats".
 */
#include "Quedra/stores/StatsPersistenceDiagnostic.hpp"

#include "Quedra/stores/DiagnosticText.hpp"

namespace quedra {

std::string StatsPersistenceCategory::description() const {
  switch (kind) {
    case Kind::unreadableDocument:
      return caseDescription("unreadableDocument", {{"byteCount", value}});
    case Kind::replaceFailed:
      return caseDescription("replaceFailed", {{"byteCount", value}});
    case Kind::writeRefused:
      return caseDescription("writeRefused");
    // Leaves the switch for the return below, so the function also has a result for a value
    // outside the enumerators.
    case Kind::loadFailed:
      break;
  }
  return caseDescription("loadFailed");
}

StatsPersistenceDiagnostic StatsPersistenceDiagnostic::make(StatsPersistenceCategory category) {
  return {diagnosticAppVersion(), category};
}

void StatsPersistenceDiagnostic::log(const StatsPersistenceDiagnostic& diagnostic) {
  logStoreDiagnostic("stats", diagnostic.appVersion, diagnostic.category.description());
}

}  // namespace quedra
