/*
 * Turns lists of token texts into text fragments, one class per decoding rule. Some decoders keep
 * one fragment per token, while the byte-level, byte-fallback and fuse decoders merge neighbours,
 * so the output can be shorter than the input. DecoderSequence chains the others by feeding each
 * one's output list to the next, which makes the configured order significant. The constructors
 * validate their settings, and decode changes no member.
 */
#include "Tallow/tokenizers/Decoders.hpp"

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/ByteLevelAlphabet.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"
#include "Tallow/util/TextHelpers.hpp"
#include "platform/core/TextReplace.hpp"

namespace tallow {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DecoderSequence::DecoderSequence(const Config& config) {
  const auto children = config.member("decoders").array();
  if (!children) throw TallowError::invalidConfiguration("No decoders in Sequence");
  // A child without a type yields null and is left out, so decode can call each stored pointer
  // without a test.
  for (const auto& child : *children)
    if (auto decoder = decoder_factory::fromConfig(child)) decoders_.push_back(std::move(decoder));
}

std::vector<std::string> DecoderSequence::decode(const std::vector<std::string>& tokens) const {
  auto out = tokens;
  for (const auto& decoder : decoders_) out = decoder->decode(out);
  return out;
}

WordPieceDecoder::WordPieceDecoder(const Config& config)
    : cleanup_(config.member("cleanup").boolean().value_or(false)),
      re_(*Regex::compile(R"(\s(\.|\?|\!|\,|'\s|n't|'m|'s|'ve|'re))")) {
  const auto prefix = config.member("prefix").string();
  if (!prefix)
    throw TallowError::invalidConfiguration("Missing `prefix` configuration for WordPieceDecoder.");
  prefix_ = *prefix;
}

std::string WordPieceDecoder::cleaned(const std::string& text) const {
  if (!cleanup_) return text;
  // The replacement "$1" keeps the punctuation or contraction and drops the white space before it,
  // so " ," becomes ",". This runs on one fragment at a time, after the joining space has been
  // added, and cannot see across fragments.
  return platform::replaceAll(re_.replacingMatches(text, "$1"), " do not", " don't");
}

std::vector<std::string> WordPieceDecoder::decode(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The first token gets no leading space and keeps its prefix if it has one. With the prefix
    // "##", the tokens "play", "##ing", "now" become "play", "ing", " now".
    if (i == 0) {
      out.push_back(cleaned(tokens[i]));
    } else if (tokens[i].starts_with(prefix_)) {
      out.push_back(cleaned(tokens[i].substr(prefix_.size())));
    } else {
      out.push_back(cleaned(" " + tokens[i]));
    }
  }
  return out;
}

// Joins neighbouring ordinary tokens before mapping them to bytes, because one UTF-8 character may
// be split over several tokens: "Ã" and "©" give the bytes C3 A9, which decode to "é" only
// together. Added tokens end the run and are passed through without byte mapping.
std::vector<std::string> ByteLevelDecoder::decode(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  std::string run;
  bool inRun = false;
  auto flush = [&] {
    // The flag, not the run's length, decides here, so a run made only of empty tokens still
    // yields one empty fragment.
    if (inRun) out.push_back(unicode_text::decodeLossy(byte_level::decodeToBytes(run)));
    run.clear();
    inRun = false;
  };
  for (const auto& token : tokens) {
    if (addedTokens_.contains(token)) {
      flush();
      out.push_back(token);
    } else {
      run += token;
      inRun = true;
    }
  }
  flush();
  return out;
}

std::vector<std::string> ReplaceDecoder::decode(const std::vector<std::string>& tokens) const {
  if (!pattern_) return tokens;
  std::vector<std::string> out;
  for (const auto& token : tokens) out.push_back(pattern_->apply(token));
  return out;
}

std::vector<std::string> ByteFallbackDecoder::decode(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  std::string bytes;
  auto flush = [&] {
    if (!bytes.empty()) out.push_back(unicode_text::decodeLossy(bytes));
    bytes.clear();
  };
  for (const auto& token : tokens) {
    // Accepts exactly the form "<0x41>", with the two hex digits at positions 3 and 4, here 4 * 16
    // + 1 = 65, or "A". The size test comes first and so guards the indexing.
    const bool byteToken = token.size() == 6 && token.starts_with("<0x") && token.back() == '>' &&
                           hexValue(token[3]) >= 0 && hexValue(token[4]) >= 0;
    if (byteToken) {
      bytes.push_back(static_cast<char>(hexValue(token[3]) * 16 + hexValue(token[4])));
    } else {
      // Pending bytes must go out before the ordinary token to keep the order. Consecutive byte
      // tokens are decoded together, so <0xE2>, <0x82>, <0xAC> become one "€".
      flush();
      out.push_back(token);
    }
  }
  flush();
  return out;
}

std::vector<std::string> FuseDecoder::decode(const std::vector<std::string>& tokens) const {
  std::string joined;
  for (const auto& token : tokens) joined += token;
  // The result has exactly one fragment, an empty one when there are no tokens.
  return {joined};
}

StripDecoder::StripDecoder(const Config& config) {
  const auto content = config.member("content").string();
  if (!content)
    throw TallowError::invalidConfiguration("Incorrect StripDecoder configuration: can't parse `content`.");
  const auto start = config.member("start").integer();
  if (!start)
    throw TallowError::invalidConfiguration("Incorrect StripDecoder configuration: can't parse `start`.");
  const auto stop = config.member("stop").integer();
  if (!stop)
    throw TallowError::invalidConfiguration("Incorrect StripDecoder configuration: can't parse `stop`.");
  content_ = *content;
  start_ = *start;
  stop_ = *stop;
}

std::vector<std::string> StripDecoder::decode(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  for (const auto& token : tokens) {
    std::string text = token;
    // Every string starts with an empty string, so the emptiness test avoids start_ useless
    // rounds. A zero or negative start_ removes nothing.
    for (std::int64_t i = 0; i < start_ && !content_.empty() && text.starts_with(content_); ++i)
      text.erase(0, content_.size());
    out.push_back(trimmingFromEnd(text, content_, static_cast<int>(stop_)));
  }
  return out;
}

MetaspaceDecoder::MetaspaceDecoder(const Config& config)
    : addPrefixSpace_(config.member("addPrefixSpace").boolean().value_or(false)),
      replacement_(config.member("replacement").string().value_or("_")) {}

std::vector<std::string> MetaspaceDecoder::decode(const std::vector<std::string>& tokens) const {
  std::vector<std::string> out;
  for (const auto& token : tokens) out.push_back(platform::replaceAll(token, replacement_, " "));
  // Only one space, and only from the first fragment, is removed: with "▁" as replacement,
  // "▁Hello", "▁world" become "Hello", " world".
  if (addPrefixSpace_ && !out.empty() && out.front().starts_with(' ')) out.front().erase(0, 1);
  return out;
}

}  // namespace tallow
