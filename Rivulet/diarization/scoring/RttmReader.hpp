// Reads speaker turns from RTTM text, the field's exchange format for diarization:
//
//   SPEAKER <file> <channel> <start> <duration> <NA> <NA> <speaker> <NA> <NA>
//
// Fields are separated by spaces or tabs. Lines of the format's other types, blank lines
// and comment lines (starting with ";;" or "#") are skipped, and a line of an unknown type
// is malformed; a SPEAKER line needs at least the eight
// fields up to the speaker, a finite start and a finite, non-negative duration. Pure
// functions; thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/diarization/scoring/DERSpeakerSegment.hpp"

namespace rivulet::RttmReader {

// The turns of one recording, in file order.
struct Recording {
  std::string file;
  std::vector<DERSpeakerSegment> segments;
};

// The recordings in order of first appearance. `source` names the text in errors. Throws
// RttmError(malformedLine) naming the first bad line.
std::vector<Recording> parse(std::string_view text, const std::string& source);

// parse() of a file's contents. Throws RttmError(unreadable) or RttmError(malformedLine).
std::vector<Recording> read(const std::filesystem::path& path);

}  // namespace rivulet::RttmReader
