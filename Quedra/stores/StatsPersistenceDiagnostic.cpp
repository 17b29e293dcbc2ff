#include "Quedra/stores/StatsPersistenceDiagnostic.hpp"

#include "Quedra/stores/DiagnosticText.hpp"
#include "platform/core/Log.hpp"

namespace quedra {

std::string StatsPersistenceCategory::description() const {
  switch (kind) {
    case Kind::unreadableDocument:
      return caseDescription("unreadableDocument", {{"byteCount", value}});
    case Kind::replaceFailed:
      return caseDescription("replaceFailed", {{"byteCount", value}});
    case Kind::writeRefused:
      return caseDescription("writeRefused");
    case Kind::loadFailed:
      break;
  }
  return caseDescription("loadFailed");
}

StatsPersistenceDiagnostic StatsPersistenceDiagnostic::make(StatsPersistenceCategory category) {
  return {diagnosticAppVersion(), category};
}

void StatsPersistenceDiagnostic::log(const StatsPersistenceDiagnostic& diagnostic) {
  static const platform::Logger logger("local.quedra.app", "stats");
  logger.notice("app=" + diagnostic.appVersion + " category=" + diagnostic.category.description());
}

}  // namespace quedra
