/*
 * Puts C functions into the running program for a lookup by name to find, and keeps what they were
 * called with in one record shared by the whole process.
 */
#include "tests/Quedra/stores/NormalizerTestExports.hpp"

#include <cstdlib>
#include <cstring>

extern "C" {

char* quedra_test_present_tp_normalize_sentence(const char* text) {
  quedra::testing::exportedCalls().probed.emplace_back(text);
  if (std::strstr(text, "REFUSE")) return nullptr;
  // The copy comes from malloc, so it has to be released with free, as the function below does.
  return ::strdup(text);
}

void quedra_test_present_tp_free_string(char* text) {
  ++quedra::testing::exportedCalls().released;
  std::free(text);
}

char* quedra_test_half_tp_normalize_sentence(const char* text) {
  return quedra_test_present_tp_normalize_sentence(text);
}
}

namespace quedra::testing {

ExportedCalls& exportedCalls() {
  static ExportedCalls calls;
  return calls;
}

void resetExportedCalls() { exportedCalls() = {}; }

NativeNormalizerBridge::SymbolLookup exportedWithPrefix(std::string prefix) {
  return [prefix = std::move(prefix)](const char* name) {
    // The joined name is a temporary that lives until the lookup returns.
    return NativeNormalizerBridge::lookUpInRunningProgram((prefix + name).c_str());
  };
}

}  // namespace quedra::testing
