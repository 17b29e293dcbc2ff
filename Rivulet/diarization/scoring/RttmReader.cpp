/*
 * Splits RTTM text into lines and fields and groups the SPEAKER turns by recording. read loads a
 * whole file and passes its contents to parse, which stops at the first bad line by throwing, so
 * no partial result is returned. Start and duration become start and end times on the way.
 */
#include "Rivulet/diarization/scoring/RttmReader.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "Rivulet/diarization/scoring/RttmError.hpp"

namespace rivulet::RttmReader {
namespace {

// The views point into the caller's text and are valid only as long as it is. Counting a carriage
// return as a separator lets files with CRLF line ends parse the same.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const std::size_t from = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    // Trailing separators leave at equal to from, which would otherwise add an empty field.
    if (at > from) result.push_back(line.substr(from, at - from));
  }
  return result;
}

// The line types of the format; a line of any other type is not RTTM.
bool knownType(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "SEGMENT",    "NOSCORE", "NO_RT_METADATA", "LEXEME",   "NON-LEX",
      "NON-SPEECH", "FILLER",  "EDIT",           "IP",       "SU",
      "CB",         "A/P",     "SPEAKER",        "SPKR-INFO"};
  for (std::string_view known : kTypes) {
    if (type == known) return true;
  }
  return false;
}

// The whole field must be consumed, so "1.5s" fails, and so do "inf" and "nan", which from_chars
// itself accepts.
bool number(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

std::vector<Recording> parse(std::string_view text, const std::string& source) {
  std::vector<Recording> recordings;
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::unordered_set<std::string>> speakers;  // of each recording
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    // A last line without a newline is still parsed; emptying the text then ends the loop.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    ++lineNumber;
    const auto parts = fields(line);
    if (parts.empty() || parts[0].starts_with(";;") || parts[0].starts_with("#")) continue;
    if (!knownType(parts[0]))
      throw RttmError::malformedLine(source, lineNumber,
                                     "unknown line type \"" + std::string(parts[0]) + "\"");
    if (parts[0] != "SPEAKER") continue;
    if (parts.size() < 8)
      throw RttmError::malformedLine(
          source, lineNumber,
          "a SPEAKER line needs at least 8 fields, found " + std::to_string(parts.size()));
    double start = 0, duration = 0;
    if (!number(parts[3], start))
      throw RttmError::malformedLine(source, lineNumber,
                                     "start \"" + std::string(parts[3]) + "\" is not a number");
    if (!number(parts[4], duration) || duration < 0)
      throw RttmError::malformedLine(
          source, lineNumber, "duration \"" + std::string(parts[4]) + "\" is not a non-negative number");
    // The end needs no lower bound of its own, because a non-negative duration cannot put it
    // before the start.
    if (std::fabs(start) > kMaxSeconds || start + duration > kMaxSeconds)
      throw RttmError::malformedLine(source, lineNumber,
                                     "the turn from " + std::string(parts[3]) + " s for " +
                                         std::string(parts[4]) + " s lies beyond " +
                                         std::to_string(static_cast<long long>(kMaxSeconds)) + " s");
    const std::string file(parts[1]);
    // The stored position addresses both recordings and speakers, so the two vectors must grow
    // together. Turns of one file may be scattered through the text and still land in one
    // recording.
    const auto [at, added] = index.emplace(file, recordings.size());
    if (added) {
      recordings.push_back({file, {}});
      speakers.emplace_back();
    }
    std::string speaker(parts[7]);
    auto& named = speakers[at->second];
    // Equality is enough since names are added one at a time after this test. A recording at the
    // limit still accepts turns of speakers it already has.
    if (named.size() == kMaxSpeakers && !named.contains(speaker))
      throw RttmError::tooManySpeakers(source, lineNumber, file, kMaxSpeakers);
    // Inserts a copy; it has to come before the next line moves the name away.
    named.insert(speaker);
    recordings[at->second].segments.push_back({std::move(speaker), start, start + duration});
  }
  return recordings;
}

std::vector<Recording> read(const std::filesystem::path& path) {
  // With an error code, status reports a failure without throwing. A path that does not exist
  // passes this test and fails when opened below.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw RttmError::unreadable(path.string(), std::filesystem::is_directory(status)
                                                   ? "it is a directory"
                                                   : "it is not a regular file");
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw RttmError::unreadable(path.string());
  std::ostringstream contents;
  contents << stream.rdbuf();
  if (stream.bad()) throw RttmError::unreadable(path.string());
  return parse(contents.str(), path.string());
}

}  // namespace rivulet::RttmReader
