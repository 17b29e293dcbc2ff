/*
 * Turns a persistence failure into text and sends it to the log: make stamps the category with the
 * running version, and log joins that version with the category's description.
 */
#include "Quedra/stores/HistoryPersistenceDiagnostic.hpp"

#include "Quedra/stores/DiagnosticText.hpp"

namespace quedra {

std::string HistoryPersistenceCategory::description() const {
  switch (kind) {
    case Kind::undecodableRecords:
      return caseDescription("undecodableRecords", {{"count", value}});
    case Kind::appendFailed:
      return caseDescription("appendFailed", {{"byteCount", value}});
    case Kind::rewriteFailed:
      return caseDescription("rewriteFailed", {{"byteCount", value}});
    case Kind::loadFailed:
      // Leaves the switch for the shared return below, which ignores `value` and also serves any
      // kind outside the enumerators.
      break;
  }
  return caseDescription("loadFailed");
}

HistoryPersistenceDiagnostic HistoryPersistenceDiagnostic::make(HistoryPersistenceCategory category) {
  return {diagnosticAppVersion(), category};
}

void HistoryPersistenceDiagnostic::log(const HistoryPersistenceDiagnostic& diagnostic) {
  logStoreDiagnostic("history", diagnostic.appVersion, diagnostic.category.description());
}

}  // namespace quedra
