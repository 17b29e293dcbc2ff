/*
 * Finds two C functions by name at run time and calls them as a pair, one making a string and the
 * other releasing it. `check` goes through `resolved`, which does the lookup once, and `warmUp` is
 * a `check` whose failure is swallowed.
 */
#include "Quedra/stores/NativeNormalizerBridge.hpp"

#include <dlfcn.h>

#include "Quedra/stores/NormalizationFailure.hpp"

namespace quedra {

NativeNormalizerBridge& NativeNormalizerBridge::shared() {
  static NativeNormalizerBridge bridge(&NativeNormalizerBridge::lookUpInRunningProgram);
  return bridge;
}

void* NativeNormalizerBridge::lookUpInRunningProgram(const char* name) {
  // The program's own handle is never closed: it lives as long as the process anyway.
  static void* const program = ::dlopen(nullptr, RTLD_NOW);
  if (!program) return nullptr;
  return ::dlsym(program, name);
}

const std::optional<NativeNormalizerBridge::EntryPoints>& NativeNormalizerBridge::resolved() {
  // An early return still completes the call_once, so an absent symbol is not looked up again;
  // `resolved_` is set only after both were found.
  std::call_once(once_, [this] {
    void* sentence = lookup_("tp_normalize_sentence");
    if (!sentence) return;
    void* release = lookup_("tp_free_string");
    if (!release) return;
    resolved_ = EntryPoints{reinterpret_cast<SentenceEntryPoint>(sentence),
                            reinterpret_cast<ReleaseEntryPoint>(release)};
  });
  return resolved_;
}

void NativeNormalizerBridge::check(const std::string& line) {
  const auto& entryPoints = resolved();
  if (!entryPoints) throw NormalizationFailure::nativeUnavailable();
  char* result = entryPoints->normalizeSentence(line.c_str());
  if (!result) throw NormalizationFailure::nativeUnavailable();
  // The string goes back through the library's own release function, since it was allocated on
  // that side.
  entryPoints->freeString(result);
}

void NativeNormalizerBridge::warmUp() noexcept {
  try {
    check("send twenty five copies on the third of may at three thirty p m");
  } catch (...) {
    // Normalization then fails at the dictation, where it is reported.
  }
}

}  // namespace quedra
