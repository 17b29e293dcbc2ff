#include "Rivulet/vocabulary/ARPALanguageModel.hpp"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/VocabularyError.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Hands out a file's lines, trimmed, reading it a chunk at a time.
class LineReader {
 public:
  explicit LineReader(const std::filesystem::path& file) : stream_(file, std::ios::binary) {}

  bool isOpen() const { return stream_.is_open(); }

  // The next line, trimmed; nullopt at the end or at a line that is not UTF-8.
  std::optional<std::string> readLine() {
    while (true) {
      const auto newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        return trimmed(line);
      }
      scanned_ = buffer_.size();
      if (eof_) {
        if (buffer_.empty()) return std::nullopt;
        std::string line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return trimmed(line);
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

  static std::optional<std::string> trimmed(const std::string& line) {
    if (!platform::unicode::isValidUtf8(line)) return std::nullopt;
    return std::string(platform::unicode::trimWhitespace(line));
  }

  std::ifstream stream_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of the buffer known to hold no line break
  bool eof_ = false;
};

std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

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

float backoffField(const std::vector<std::string>& fields, std::size_t index) {
  if (fields.size() <= index) return 0;
  return parsedFloat(fields[index]).value_or(0.0f) * ARPALanguageModel::log10ToNat;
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
    const auto fields = tabFields(*line);
    const auto logProb = parsedFloat(fields[0]);
    if (!logProb) {
      logger.warning("Skipping malformed ARPA line: " + *line);
      continue;
    }
    if (section == "\\1-grams:" && fields.size() >= 2) {
      model.unigrams[fields[1]] = Entry{*logProb * log10ToNat, backoffField(fields, 2)};
    } else if (section == "\\2-grams:" && fields.size() >= 3) {
      model.bigrams[fields[1]][fields[2]] = Entry{*logProb * log10ToNat, backoffField(fields, 3)};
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
