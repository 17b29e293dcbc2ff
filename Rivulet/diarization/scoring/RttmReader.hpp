// Reads speaker turns from RTTM text, the field's exchange format for diarization:
//
//   SPEAKER <file> <channel> <start> <duration> <NA> <NA> <speaker> <NA> <NA>
//
// Fields are separated by spaces or tabs. Lines of the format's other types, blank lines
// and comment lines (starting with ";;" or "#") are skipped, and a line of an unknown type
// is malformed; a SPEAKER line needs at least the eight
// fields up to the speaker, a start and a non-negative duration whose turn lies within
// kMaxSeconds of zero. Scoring costs grow with the cube of a recording's speakers, so one
// recording may name at most kMaxSpeakers. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/diarization/scoring/DERSpeakerSegment.hpp"

namespace rivulet::RttmReader {

// Turns may start and end this far from zero, in seconds (about 116 days): beyond it a
// time is no recording's, and frame numbers computed from it lose their meaning.
inline constexpr double kMaxSeconds = 1e7;
// Distinct speakers one recording may name.
inline constexpr std::size_t kMaxSpeakers = 1000;

// The turns of one recording, in file order.
struct Recording {
  std::string file;
  std::vector<DERSpeakerSegment> segments;
};

// The recordings in order of first appearance. `source` names the text in errors. Throws
// RttmError(malformedLine) naming the first bad line, RttmError(tooManySpeakers) naming
// the line of the speaker past the limit.
std::vector<Recording> parse(std::string_view text, const std::string& source);

// parse() of a file's contents. Throws RttmError(unreadable) for a path that cannot be read
// or is not a regular file (a directory reads as nothing), else as parse().
std::vector<Recording> read(const std::filesystem::path& path);

}  // namespace rivulet::RttmReader
