// A Mandarin front-end table that cannot be used: the pinyin dictionaries, the segmentation
// tables, the polyphone catalogue or the polyphone model's vocabulary and outputs. Each
// kind has its English message.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class MandarinAssetError : public Error {
 public:
  enum class Kind {
    dictTruncated,        // "Mandarin G2P dict <part> is truncated"
    hmmTruncated,         // "Jieba HMM table <part> is truncated"
    hmmWrongSize,         // "Jieba HMM table <name> has size <n> bytes, expected <m>"
    catalogMalformed,     // "POLYPHONIC_CHARS.txt parse error: <detail>"
    missingSpecialToken,  // "BERT vocab is missing required special token '<token>'"
    emptyVocab,           // "BERT vocab at <path> is empty"
    missingOutput,        // "g2pW model output '<name>' is missing"
    shapeMismatch,        // "g2pW shape mismatch: <detail>"
  };

  static MandarinAssetError dictTruncated(const std::string& part) {
    return {Kind::dictTruncated, "Mandarin G2P dict " + part + " is truncated"};
  }
  static MandarinAssetError hmmTruncated(const std::string& part) {
    return {Kind::hmmTruncated, "Jieba HMM table " + part + " is truncated"};
  }
  static MandarinAssetError hmmWrongSize(const std::string& table, std::size_t expected, std::size_t actual) {
    return {Kind::hmmWrongSize, "Jieba HMM table " + table + " has size " + std::to_string(actual) +
                                    " bytes, expected " + std::to_string(expected)};
  }
  static MandarinAssetError catalogMalformed(const std::string& detail) {
    return {Kind::catalogMalformed, "POLYPHONIC_CHARS.txt parse error: " + detail};
  }
  static MandarinAssetError missingSpecialToken(const std::string& token) {
    return {Kind::missingSpecialToken, "BERT vocab is missing required special token '" + token + "'"};
  }
  static MandarinAssetError emptyVocab(const std::string& path) {
    return {Kind::emptyVocab, "BERT vocab at " + path + " is empty"};
  }
  static MandarinAssetError missingOutput(const std::string& name) {
    return {Kind::missingOutput, "g2pW model output '" + name + "' is missing"};
  }
  static MandarinAssetError shapeMismatch(const std::string& detail) {
    return {Kind::shapeMismatch, "g2pW shape mismatch: " + detail};
  }

  Kind kind() const noexcept { return kind_; }

 private:
  MandarinAssetError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
