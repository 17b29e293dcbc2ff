// The production TextNormalizing: line by line through the text-normalization library.
//
// Every line (split at line feeds only) is first probed through the library's C entry
// points; each line with a non-white-space character is then rewritten by the sentence
// normalizer, which also applies the vocabulary's rules. Blank lines and line feeds stay
// exactly where they were, and no number, date or rule ever spans two lines.
//
// Call on the main thread, where vocabulary edits also run, so one transcript sees one
// rule table throughout.
#pragma once

#include <functional>
#include <string>

#include "Quedra/stores/NativeNormalizerBridge.hpp"
#include "Quedra/stores/TextNormalizing.hpp"

namespace quedra {

class BuiltinNormalizer final : public TextNormalizing {
 public:
  using SentenceNormalizer = std::function<std::string(const std::string&)>;

  // The shared bridge and rivulet::TextNormalizer::shared().normalizeSentence.
  BuiltinNormalizer();
  // `bridge` must outlive the normalizer.
  BuiltinNormalizer(NativeNormalizerBridge& bridge, SentenceNormalizer normalizeSentence);

  // Throws NormalizationFailure::nativeUnavailable at the first line the probe refuses
  // (later lines are never touched); with the entry points absent every text fails, even
  // an empty one.
  std::string normalize(const std::string& text) override;

 private:
  NativeNormalizerBridge& bridge_;
  SentenceNormalizer normalizeSentence_;
};

}  // namespace quedra
