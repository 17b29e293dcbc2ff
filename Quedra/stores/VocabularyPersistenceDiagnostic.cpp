/*
 * Turns a vocabulary storage or rule problem into one log line made of version, stage, category
 * and counts.
 */
#include "Quedra/stores/VocabularyPersistenceDiagnostic.hpp"

#include "Quedra/stores/DiagnosticText.hpp"
#include "platform/core/Log.hpp"

namespace quedra {

std::string VocabularyPersistenceCategory::description() const {
  switch (kind) {
    case Kind::persistFailed:
      return caseDescription("persistFailed", {{"byteCount", first}});
    case Kind::ruleCacheMismatch:
      return caseDescription("ruleCacheMismatch", {{"expected", first}, {"actual", second}});
    // Leaves the switch for the return below, which also gives a value outside the enum a
    // description.
    case Kind::undecodablePayload:
      break;
  }
  return caseDescription("undecodablePayload", {{"byteCount", first}});
}

void VocabularyPersistenceDiagnostic::log(const VocabularyPersistenceDiagnostic& diagnostic) {
  // Created on the first call and reused by later ones.
  static const platform::Logger logger("local.quedra.app", "vocabulary");
  logger.notice("app=" + diagnostic.appVersion + " stage=" + diagnostic.stage +
                " category=" + diagnostic.category.description());
}

}  // namespace quedra
