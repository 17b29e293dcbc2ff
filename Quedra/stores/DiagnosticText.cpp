/*
 * Builds the pieces of the stores' log lines: the version text, the case text, and the joined line
 * handed to the platform logger.
 */
#include "Quedra/stores/DiagnosticText.hpp"

#include "platform/core/BundleInfo.hpp"
#include "platform/core/Log.hpp"

namespace quedra {

std::string diagnosticAppVersion() {
  return platform::BundleInfo::main().shortVersion.value_or("unversioned");
}

void logStoreDiagnostic(const char* logCategory, const std::string& appVersion, const std::string& caseText) {
  platform::Logger("local.quedra.app", logCategory).notice("app=" + appVersion + " category=" + caseText);
}

std::string caseDescription(std::string_view name,
                            std::initializer_list<std::pair<std::string_view, std::int64_t>> payload) {
  std::string text(name);
  // Without a payload the bare name is returned, with no empty parentheses. Two pairs, such as
  // expected 2 and actual 1, become "(expected: 2, actual: 1)".
  if (payload.size() == 0) return text;
  text += '(';
  bool first = true;
  for (const auto& [label, value] : payload) {
    if (!first) text += ", ";
    first = false;
    text.append(label).append(": ").append(std::to_string(value));
  }
  text += ')';
  return text;
}

}  // namespace quedra
