// Word segmentation of a run of hanzi by a four-state hidden Markov model (begin, middle,
// end of a longer word, single-character word) decoded with Viterbi, over three small
// tables of log probabilities. Immutable values; thread-safe.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

enum class JiebaHmmState { begin = 0, middle = 1, end = 2, single = 3 };

struct MandarinJiebaHmmTables {
  using Row = std::array<double, 4>;
  static constexpr double unknownCharLogProb = -3.14e38;

  Row start{};
  std::array<Row, 4> trans{};
  std::map<std::string, Row, std::less<>> emit;  // keys: one scalar each, NFC

  // "jieba_hmm_start.bin" (16 bytes), "jieba_hmm_trans.bin" (64 bytes, row-major by source
  // state) and "jieba_hmm_emit.bin" (20-byte records: u32 scalar, 4 floats), read whole
  // before any is parsed. Throws the read error or MandarinAssetError(hmmWrongSize,
  // hmmTruncated).
  static MandarinJiebaHmmTables load(const std::filesystem::path& folder);
  static MandarinJiebaHmmTables parse(std::string_view startData, std::string_view transData,
                                      std::string_view emitData);
};

class MandarinJiebaHmm {
 public:
  explicit MandarinJiebaHmm(MandarinJiebaHmmTables tables) : tables_(std::move(tables)) {}

  // The run's words in order; they concatenate to the input. Never fails.
  std::vector<std::string> segment(std::string_view text) const;

  const MandarinJiebaHmmTables& tables() const { return tables_; }

 private:
  MandarinJiebaHmmTables tables_;
};

}  // namespace rivulet
