// The text-normalization library's C entry points, looked up by name in the running
// program ("tp_normalize_sentence", "tp_free_string"), so that a build without the library
// still runs and only normalization fails.
//
// Thread-safe: the entry points are resolved once per bridge, on first use, and the
// outcome (present or absent) is kept for the bridge's life; the shared bridge lives as
// long as the process.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quedra {

class NativeNormalizerBridge {
 public:
  using SentenceEntryPoint = char* (*)(const char*);
  using ReleaseEntryPoint = void (*)(char*);

  // Both entry points, or none: a bridge never keeps half a pair.
  struct EntryPoints {
    SentenceEntryPoint normalizeSentence = nullptr;
    ReleaseEntryPoint freeString = nullptr;
  };

  // Finds a symbol by name; nullptr when there is none.
  using SymbolLookup = std::function<void*(const char* name)>;

  explicit NativeNormalizerBridge(SymbolLookup lookup) : lookup_(std::move(lookup)) {}
  NativeNormalizerBridge(const NativeNormalizerBridge&) = delete;
  NativeNormalizerBridge& operator=(const NativeNormalizerBridge&) = delete;

  // The process's bridge over `lookUpInRunningProgram`.
  static NativeNormalizerBridge& shared();

  // A symbol of the running program and what it loaded at start (dlopen of the program
  // itself with immediate binding, then dlsym); nullptr when missing.
  static void* lookUpInRunningProgram(const char* name);

  // The entry points, resolved on the first call.
  const std::optional<EntryPoints>& resolved();

  // Passes `line` to the sentence entry point and releases the answer unread. Throws
  // NormalizationFailure::nativeUnavailable when the entry points are absent or the
  // library returns no result (input that is not UTF-8, say).
  void check(const std::string& line);

  // Normalizes a sentence with numbers once and drops the answer: the library loads its
  // grammars on first use, which would otherwise fall on the first dictation after its
  // release. For the model loader's thread; never throws (an absent library stays absent).
  void warmUp() noexcept;

 private:
  SymbolLookup lookup_;
  std::once_flag once_;
  std::optional<EntryPoints> resolved_;
};

}  // namespace quedra
