/*
 * Parses two binary record files into maps of pinyin readings. load reads each file whole and
 * hands its bytes to a parser, which walks the records with an offset and leaves their common
 * tail, a count byte and that many readings, to readReadings. Lengths are checked against the
 * bytes left before they are used, and a short or non-UTF-8 record throws and ends the load. The
 * constructor takes over both maps and measures the phrase keys.
 */
#include "Rivulet/tts/mandarin/MandarinPinyinDict.hpp"

#include <algorithm>
#include <stdexcept>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

std::uint8_t byteAt(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

std::string readFile(const std::filesystem::path& file) {
  std::optional<std::string> bytes = platform::files::read(file);
  if (!bytes) throw std::runtime_error("No file at " + file.string());
  // `*bytes` is not a local variable, so without the move the whole file would be copied.
  return std::move(*bytes);
}

// R readings from `p`, each a length byte and UTF-8; the error texts start with `part`.
std::vector<std::string> readReadings(std::string_view bytes, std::size_t& p, const std::string& part) {
  // The caller leaves `p` just past the count byte, so the count is read one step back; zero gives
  // an empty list. On return `p` stands at the next record.
  const std::size_t count = byteAt(bytes, p - 1);
  std::vector<std::string> readings;
  for (std::size_t r = 0; r < count; ++r) {
    if (p >= bytes.size()) throw MandarinAssetError::dictTruncated(part + " pinyin");
    const std::size_t length = byteAt(bytes, p);
    if (p + 1 + length > bytes.size()) throw MandarinAssetError::dictTruncated(part + " pinyin payload");
    const std::string_view reading = bytes.substr(p + 1, length);
    if (!platform::unicode::isValidUtf8(reading))
      throw MandarinAssetError::dictTruncated(part + " pinyin utf8");
    readings.emplace_back(reading);
    p += 1 + length;
  }
  return readings;
}

}  // namespace

MandarinPinyinDict MandarinPinyinDict::load(const std::filesystem::path& singlesFile,
                                            const std::filesystem::path& phrasesFile) {
  Singles singles = parseSingles(readFile(singlesFile));
  Phrases phrases = parsePhrases(readFile(phrasesFile));
  return MandarinPinyinDict(std::move(phrases), std::move(singles));
}

MandarinPinyinDict::Singles MandarinPinyinDict::parseSingles(std::string_view bytes) {
  Singles singles;
  std::size_t o = 0;
  while (o < bytes.size()) {
    if (bytes.size() - o < 5) throw MandarinAssetError::dictTruncated("singles");
    // A byte promotes to signed int, so the top one is widened to unsigned before it moves up 24
    // bits.
    const std::uint32_t scalar = byteAt(bytes, o) | (byteAt(bytes, o + 1) << 8) |
                                 (byteAt(bytes, o + 2) << 16) |
                                 (static_cast<std::uint32_t>(byteAt(bytes, o + 3)) << 24);
    std::size_t p = o + 5;
    singles[scalar] = readReadings(bytes, p, "singles");
    o = p;
  }
  return singles;
}

MandarinPinyinDict::Phrases MandarinPinyinDict::parsePhrases(std::string_view bytes) {
  Phrases phrases;
  std::size_t o = 0;
  while (o < bytes.size()) {
    if (bytes.size() - o < 3) throw MandarinAssetError::dictTruncated("phrases");
    const std::size_t length = byteAt(bytes, o) | (byteAt(bytes, o + 1) << 8);
    // The 3 covers the two length bytes and the count byte behind the phrase. With length 6 the
    // phrase fills o + 2 to o + 7, the count sits at o + 8 and the readings begin at o + 9.
    if (o + 3 + length > bytes.size()) throw MandarinAssetError::dictTruncated("phrases payload");
    const std::string_view phrase = bytes.substr(o + 2, length);
    if (!platform::unicode::isValidUtf8(phrase)) throw MandarinAssetError::dictTruncated("phrases utf8");
    std::size_t p = o + 3 + length;
    // A phrase that occurs twice keeps the readings of its last record.
    phrases[std::string(phrase)] = readReadings(bytes, p, "phrases");
    o = p;
  }
  return phrases;
}

MandarinPinyinDict::MandarinPinyinDict(Phrases phrases, Singles singles)
    : phrases_(std::move(phrases)), singles_(std::move(singles)) {
  for (const auto& [phrase, readings] : phrases_)
    maxPhraseCharCount_ =
        std::max(maxPhraseCharCount_, static_cast<int>(platform::unicode::graphemeClusters(phrase).size()));
}

}  // namespace rivulet
