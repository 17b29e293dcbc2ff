// Stand-ins for the library's C entry points, exported by the test binary itself so that
// the normalizer's lookup by name finds (or misses) them in the running program:
//   quedra_test_present_tp_normalize_sentence / _tp_free_string  a complete pair
//   quedra_test_half_tp_normalize_sentence                       a pair without its release
//   (nothing named quedra_test_missing_...)                      an absent library
// The sentence stand-in answers a copy of its input, or NULL for a line holding "REFUSE".
#pragma once

#include <string>
#include <vector>

#include "Quedra/stores/NativeNormalizerBridge.hpp"

extern "C" {
char* quedra_test_present_tp_normalize_sentence(const char* text);
void quedra_test_present_tp_free_string(char* text);
char* quedra_test_half_tp_normalize_sentence(const char* text);
}

namespace quedra::testing {

struct ExportedCalls {
  std::vector<std::string> probed;  // every line passed to a sentence stand-in
  int released = 0;
};

ExportedCalls& exportedCalls();
void resetExportedCalls();

// A lookup in the running program of `prefix` + the entry point's name.
NativeNormalizerBridge::SymbolLookup exportedWithPrefix(std::string prefix);

}  // namespace quedra::testing
