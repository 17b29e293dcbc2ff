// The normalizer classes: sequence, prepend, replace, lower-case, the four Unicode
// normalization forms, BERT cleaning, the precompiled rule set, accent stripping and
// white-space stripping. Each is immutable after construction; thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tallow/tokenizers/Normalizer.hpp"
#include "Tallow/tokenizers/StringReplacePattern.hpp"

namespace tallow {

class NormalizerSequence : public Normalizer {
 public:
  // Throws TallowError "No normalizers in Sequence" without a "normalizers" array.
  explicit NormalizerSequence(const Config& config);
  std::string normalize(const std::string& text) const override;

 private:
  std::vector<std::shared_ptr<const Normalizer>> normalizers_;
};

class PrependNormalizer : public Normalizer {
 public:
  explicit PrependNormalizer(const Config& config);
  std::string normalize(const std::string& text) const override { return prepend_ + text; }

 private:
  std::string prepend_;
};

class ReplaceNormalizer : public Normalizer {
 public:
  explicit ReplaceNormalizer(const Config& config);
  std::string normalize(const std::string& text) const override;

 private:
  std::optional<StringReplacePattern> pattern_;
};

class LowercaseNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class NFDNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class NFCNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class NFKDNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class NFKCNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class BertNormalizer : public Normalizer {
 public:
  explicit BertNormalizer(const Config& config);
  std::string normalize(const std::string& text) const override;

 private:
  bool shouldCleanText_;
  bool shouldHandleChineseChars_;
  bool shouldStripAccents_;
  bool shouldLowercase_;
};

// The fixed cleaning rules of a precompiled normalizer, then NFKC (a fullwidth tilde is kept).
// A "precompiled_charsmap" in the SentencePiece map form is applied first when given.
class PrecompiledNormalizer : public Normalizer {
 public:
  explicit PrecompiledNormalizer(const Config& config);
  std::string normalize(const std::string& text) const override;

 private:
  std::string applyingCharacterMap(const std::string& text) const;
  // Source text → replacement, and the longest source length in bytes.
  std::unordered_map<std::string, std::string> characterMap_;
  std::size_t longestSource_ = 0;
};

class StripAccentsNormalizer : public Normalizer {
 public:
  std::string normalize(const std::string& text) const override;
};

class StripNormalizer : public Normalizer {
 public:
  explicit StripNormalizer(const Config& config);
  std::string normalize(const std::string& text) const override;

 private:
  bool leftStrip_;
  bool rightStrip_;
};

}  // namespace tallow
