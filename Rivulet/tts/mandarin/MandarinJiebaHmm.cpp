/*
 * Loads log probabilities from three binary files and uses them to cut a run of characters into
 * words. Segmenting scores four states for each character from left to right, remembers the best
 * predecessor, and walks back from the last character to give each one a tag. A word ends where
 * the tag is 2 or 3. States are plain indexes in the order of JiebaHmmState, which the tables, the
 * predecessor list and the tags must share.
 */
#include "Rivulet/tts/mandarin/MandarinJiebaHmm.hpp"

#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();

// Builds the bits from little-endian bytes, whatever the byte order of the machine. There is no
// bounds check: the caller must have four bytes at offset.
float floatAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string readFile(const std::filesystem::path& file) {
  std::optional<std::string> bytes = platform::files::read(file);
  if (!bytes) throw std::runtime_error("No file at " + file.string());
  return std::move(*bytes);
}

// Tie-break order: the earlier predecessor wins.
constexpr std::array<std::array<int, 2>, 4> predecessors = {{{2, 3}, {1, 0}, {0, 1}, {3, 2}}};

}  // namespace

MandarinJiebaHmmTables MandarinJiebaHmmTables::load(const std::filesystem::path& folder) {
  const std::string start = readFile(folder / "jieba_hmm_start.bin");
  const std::string trans = readFile(folder / "jieba_hmm_trans.bin");
  const std::string emit = readFile(folder / "jieba_hmm_emit.bin");
  return parse(start, trans, emit);
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::parse(std::string_view startData, std::string_view transData,
                                                     std::string_view emitData) {
  // These size checks cover the unchecked reads below. An empty emit table passes, and then each
  // character counts as unknown.
  if (startData.size() != 16) throw MandarinAssetError::hmmWrongSize("start", 16, startData.size());
  if (transData.size() != 64) throw MandarinAssetError::hmmWrongSize("trans", 64, transData.size());
  if (emitData.size() % 20 != 0) throw MandarinAssetError::hmmTruncated("emit (size not a multiple of 20)");
  MandarinJiebaHmmTables tables;
  for (int s = 0; s < 4; ++s) tables.start[s] = floatAt(startData, 4 * s);
  // Row-major by source state: the step from 2 to 3 is read at 16 * 2 + 4 * 3 = 44.
  for (int from = 0; from < 4; ++from)
    for (int to = 0; to < 4; ++to) tables.trans[from][to] = floatAt(transData, 16 * from + 4 * to);
  for (std::size_t o = 0; o < emitData.size(); o += 20) {
    std::uint32_t scalar = 0;
    for (int i = 3; i >= 0; --i) scalar = (scalar << 8) | static_cast<std::uint8_t>(emitData[o + i]);
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      std::ostringstream hex;
      hex << std::uppercase << std::hex << scalar;
      throw MandarinAssetError::hmmTruncated("emit codepoint U+" + hex.str());
    }
    Row row{};
    for (int s = 0; s < 4; ++s) row[s] = floatAt(emitData, o + 4 + 4 * s);
    // segment() looks characters up by the same NFC form. Scalars that normalize alike, such as
    // U+F900 and U+8C48, share a key, and the later record wins.
    tables.emit[platform::unicode::normalizeNfc(platform::unicode::encodeUtf8(std::u32string(1, scalar)))] =
        row;
  }
  return tables;
}

std::vector<std::string> MandarinJiebaHmm::segment(std::string_view text) const {
  const std::vector<std::string> characters = platform::unicode::graphemeClusters(text);
  const std::size_t n = characters.size();
  if (n == 0) return {};
  if (n == 1) return {characters[0]};

  std::vector<MandarinJiebaHmmTables::Row> emission(n);
  for (std::size_t t = 0; t < n; ++t) {
    const auto found = tables_.emit.find(platform::unicode::normalizeNfc(characters[t]));
    // An unlisted character scores the same in all four states, so it favours none. The value is
    // finite, so its paths can still rank above impossible ones.
    emission[t] = found != tables_.emit.end()
                      ? found->second
                      : MandarinJiebaHmmTables::Row{MandarinJiebaHmmTables::unknownCharLogProb,
                                                    MandarinJiebaHmmTables::unknownCharLogProb,
                                                    MandarinJiebaHmmTables::unknownCharLogProb,
                                                    MandarinJiebaHmmTables::unknownCharLogProb};
  }

  std::vector<std::array<double, 4>> score(n);
  std::vector<std::array<int, 4>> back(n);
  // A word cannot open with its middle or end, so those two states start as impossible.
  score[0] = {tables_.start[0] + emission[0][0], negativeInfinity, negativeInfinity,
              tables_.start[3] + emission[0][3]};
  back[0] = {0, 1, 2, 3};
  for (std::size_t t = 1; t < n; ++t)
    for (int s = 0; s < 4; ++s) {
      // Stays a valid index even when both predecessors are impossible.
      int best = predecessors[s][0];
      double bestScore = negativeInfinity;
      // Begin and single follow end or single; middle and end follow begin or middle. Other
      // transitions are not tried.
      for (int p : predecessors[s]) {
        const double candidate = emission[t][s] + (score[t - 1][p] + tables_.trans[p][s]);
        if (candidate > bestScore) {
          bestScore = candidate;
          best = p;
        }
      }
      score[t][s] = bestScore;
      back[t][s] = best;
    }

  std::vector<int> tags(n);
  // The last character must close a word, so only end and single compete; a tie goes to end.
  tags[n - 1] = score[n - 1][2] >= score[n - 1][3] ? 2 : 3;
  for (std::size_t t = n - 1; t >= 1; --t) tags[t - 1] = back[t][tags[t]];

  std::vector<std::string> words;
  std::size_t wordStart = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // Tags 0, 2, 3 over three characters give a two-character word and then a one-character word.
    if (tags[k] == 2 || tags[k] == 3) {
      std::string word;
      for (std::size_t i = wordStart; i <= k; ++i) word += characters[i];
      words.push_back(std::move(word));
      wordStart = k + 1;
    }
  }
  if (wordStart < n) {
    std::string word;
    for (std::size_t i = wordStart; i < n; ++i) word += characters[i];
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace rivulet
