// Shared pieces of the stores' log lines. Diagnostics carry counts and names only, never
// transcript or vocabulary text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quedra {

// The running application's short version, or "unversioned" when the build names none.
std::string diagnosticAppVersion();

// Logs "app=<appVersion> category=<caseText>" at the default level under
// "local.quedra.app" and `logCategory` ("history", "stats"), the stores' diagnostic line.
void logStoreDiagnostic(const char* logCategory, const std::string& appVersion, const std::string& caseText);

// The text form of a diagnostic case: its name, then each payload as "label: value" in
// parentheses, e.g. "loadFailed", "appendFailed(byteCount: 311)",
// "ruleCacheMismatch(expected: 2, actual: 1)".
std::string caseDescription(std::string_view name,
                            std::initializer_list<std::pair<std::string_view, std::int64_t>> payload = {});

}  // namespace quedra
