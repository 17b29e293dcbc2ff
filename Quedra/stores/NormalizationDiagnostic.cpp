/*
 * Writes a failed normalization as one notice line of space-separated fields, through a logger
 * built on the first call and reused afterwards.
 */
#include "Quedra/stores/NormalizationDiagnostic.hpp"

#include "platform/core/Log.hpp"

namespace quedra {

void NormalizationDiagnostic::log(const NormalizationDiagnostic& diagnostic) {
  static const platform::Logger logger("local.quedra.app", "normalization");
  logger.notice("app=" + diagnostic.appVersion + " engine=" + diagnostic.engineModel +
                " stage=" + diagnostic.stage + " failure=" + diagnostic.failure);
}

}  // namespace quedra
