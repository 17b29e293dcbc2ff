// The record of one transcript whose normalization failed. Names the engine and the
// failure, never the transcript.
#pragma once

#include <string>

namespace quedra {

struct NormalizationDiagnostic {
  std::string appVersion;   // the application's short version
  std::string engineModel;  // id of the model whose transcript failed
  std::string stage;        // the pipeline stage, "normalization"
  std::string failure;      // "nativeUnavailable", or "unknown" for any other error

  // One line "app=<version> engine=<model> stage=<stage> failure=<failure>" at the default
  // level under "local.quedra.app", category "normalization".
  static void log(const NormalizationDiagnostic& diagnostic);

  friend bool operator==(const NormalizationDiagnostic&, const NormalizationDiagnostic&) = default;
};

}  // namespace quedra
