#include "Rivulet/vocabulary/ARPALanguageModel.hpp"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Hands out a file's lines, trimmed, reading it a chunk at a time.
class LineReader {
 public:
  explicit LineReader(const std::filesystem::path& file) : file_(file), stream_(file, std::ios::binary) {}

  bool isOpen() const { return stream_.is_open(); }
  // The 1-based number of the line handed out last.
  std::size_t lineNumber() const { return lineNumber_; }

  // The next line, trimmed; nullopt at the end. Throws languageModelMalformed for a line
  // that is not UTF-8: what follows it may be anything, so stopping there quietly would
  // load half a model.
  std::optional<std::string> readLine() {
    while (true) {
      const auto newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        return checked(line);
      }
      scanned_ = buffer_.size();
      if (eof_) {
        if (buffer_.empty()) return std::nullopt;
        std::string line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return checked(line);
      }
      char chunk[kChunkSize];
      stream_.read(chunk, kChunkSize);
      const auto got = stream_.gcount();
      if (got <= 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(got));
      }
    }
  }

 private:
  static constexpr std::size_t kChunkSize = 65536;

  std::string checked(const std::string& line) {
    ++lineNumber_;
    if (!platform::unicode::isValidUtf8(line))
      throw VocabularyError::languageModelMalformed(file_, lineNumber_, "the line is not UTF-8 text");
    return std::string(platform::unicode::trimWhitespace(line));
  }

  std::filesystem::path file_;
  std::size_t lineNumber_ = 0;
  std::ifstream stream_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of the buffer known to hold no line break
  bool eof_ = false;
};

// The whole field as a float in the C locale; nothing for an empty field or one with a
// leading blank.
std::optional<float> parsedFloat(const std::string& field) {
  static const locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (field.empty() || std::string_view(" \t\n\v\f\r").find(field.front()) != std::string_view::npos)
    return std::nullopt;
  char* end = nullptr;
  const float value = strtof_l(field.c_str(), &end, posix);
  if (end == field.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// A field that does not parse counts as 0; one that parses to a value that is not finite is
// refused, as a word would score NaN with it.
float backoffField(const std::vector<std::string>& fields, std::size_t index, const LineReader& reader,
                   const std::filesystem::path& file) {
  if (fields.size() <= index) return 0;
  const float value = parsedFloat(fields[index]).value_or(0.0f);
  if (!std::isfinite(value))
    throw VocabularyError::languageModelMalformed(
        file, reader.lineNumber(), "back-off \"" + fields[index] + "\" is not a finite number");
  return value * ARPALanguageModel::log10ToNat;
}

}  // namespace

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& file) {
  static const AppLogger logger("ARPALanguageModel");
  LineReader reader(file);
  if (!reader.isOpen()) throw VocabularyError::languageModelUnreadable(file);
  ARPALanguageModel model;
  std::string section;
  while (const auto line = reader.readLine()) {
    if (line->empty() || line->starts_with("\\data\\")) continue;
    if (*line == "\\end\\") break;
    if (line->starts_with("\\")) {
      section = *line;
      continue;
    }
    if (line->starts_with("ngram ")) continue;
    const auto fields = platform::piecesBetween(*line, '\t');
    const auto logProb = parsedFloat(fields[0]);
    if (!logProb) {
      logger.warning("Skipping malformed ARPA line: " + *line);
      continue;
    }
    const auto entry = [&](std::size_t backoffIndex) {
      if (!std::isfinite(*logProb))
        throw VocabularyError::languageModelMalformed(
            file, reader.lineNumber(), "log-probability \"" + fields[0] + "\" is not a finite number");
      return Entry{*logProb * log10ToNat, backoffField(fields, backoffIndex, reader, file)};
    };
    if (section == "\\1-grams:" && fields.size() >= 2) {
      model.unigrams[fields[1]] = entry(2);
    } else if (section == "\\2-grams:" && fields.size() >= 3) {
      model.bigrams[fields[1]][fields[2]] = entry(3);
    }
  }
  return model;
}

float ARPALanguageModel::score(const std::string& word, const std::optional<std::string>& previous) const {
  float backoff = 0;
  if (previous) {
    if (const auto first = bigrams.find(*previous); first != bigrams.end()) {
      if (const auto pair = first->second.find(word); pair != first->second.end())
        return pair->second.logProb;
    }
    if (const auto known = unigrams.find(*previous); known != unigrams.end()) backoff = known->second.backoff;
  }
  if (const auto unigram = unigrams.find(word); unigram != unigrams.end())
    return backoff + unigram->second.logProb;
  return backoff + unkLogProb;
}

}  // namespace rivulet
