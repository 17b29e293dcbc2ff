// The decoder classes: sequence, WordPiece, byte-level, replace, byte fallback, fuse, strip
// and metaspace. Each is immutable after construction; thread-safe.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tallow/tokenizers/Decoder.hpp"
#include "Tallow/tokenizers/Regex.hpp"
#include "Tallow/tokenizers/StringReplacePattern.hpp"

namespace tallow {

class DecoderSequence : public Decoder {
 public:
  // Throws TallowError "No decoders in Sequence".
  explicit DecoderSequence(const Config& config);
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  std::vector<std::shared_ptr<const Decoder>> decoders_;
};

class WordPieceDecoder : public Decoder {
 public:
  // Throws TallowError "Missing `prefix` configuration for WordPieceDecoder."
  explicit WordPieceDecoder(const Config& config);
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  std::string cleaned(const std::string& text) const;
  std::string prefix_;
  bool cleanup_;
  Regex re_;
};

class ByteLevelDecoder : public Decoder {
 public:
  explicit ByteLevelDecoder(std::set<std::string> addedTokens) : addedTokens_(std::move(addedTokens)) {}
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  std::set<std::string> addedTokens_;
};

class ReplaceDecoder : public Decoder {
 public:
  explicit ReplaceDecoder(const Config& config) : pattern_(StringReplacePattern::from(config)) {}
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  std::optional<StringReplacePattern> pattern_;
};

class ByteFallbackDecoder : public Decoder {
 public:
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;
};

class FuseDecoder : public Decoder {
 public:
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;
};

// Removes up to `start` leading and `stop` trailing copies of `content` from each token.
class StripDecoder : public Decoder {
 public:
  // Throws TallowError "Incorrect StripDecoder configuration: can't parse `content`." (or
  // `start`, `stop`).
  explicit StripDecoder(const Config& config);
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  std::string content_;
  std::int64_t start_;
  std::int64_t stop_;
};

class MetaspaceDecoder : public Decoder {
 public:
  explicit MetaspaceDecoder(const Config& config);
  std::vector<std::string> decode(const std::vector<std::string>& tokens) const override;

 private:
  bool addPrefixSpace_;
  std::string replacement_;
};

}  // namespace tallow
