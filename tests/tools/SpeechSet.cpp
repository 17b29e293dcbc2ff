/*
 * Parses two tab-separated files into memory. Both public readers go through rows, which refuses
 * any row whose width differs from the header's, so they can index cells by column without
 * checking bounds again. The manifest must have one exact header, while the transcript table may
 * name any recognizers after its first column.
 */
#include "tests/tools/SpeechSet.hpp"

#include <fstream>
#include <stdexcept>

namespace rivulet::testing {
namespace {

namespace fs = std::filesystem;

// Begins with one empty cell, so n tabs give n + 1 cells: "a\t\tb" gives "a", "" and "b". There is
// no quoting or escaping.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// The rows of a tab-separated file after its header, each as wide as the header.
std::vector<std::vector<std::string>> rows(const fs::path& file, std::vector<std::string>& header) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) throw std::runtime_error("cannot read " + file.string());
  header = cells(line);
  std::vector<std::vector<std::string>> out;
  // Blank lines are skipped but still counted, so the number in the error is the file's own line.
  for (std::size_t number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    out.push_back(cells(line));
    if (out.back().size() != header.size())
      throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " +
                               std::to_string(out.back().size()) + " cells where the header has " +
                               std::to_string(header.size()));
  }
  return out;
}

}  // namespace

std::vector<SpeechClip> speechSetClips(const fs::path& set) {
  const fs::path manifest = set / "manifest.tsv";
  std::vector<std::string> header;
  const auto lines = rows(manifest, header);
  // This exact match is what makes line[4] below the sentence.
  if (header != std::vector<std::string>{"clip", "voice", "sha256", "seconds", "sentence"})
    throw std::runtime_error(manifest.string() + " is no speech set's manifest (its header)");
  std::vector<SpeechClip> clips;
  for (const auto& line : lines)
    clips.push_back({line[0], line[1], line[4], set / "clips" / (line[0] + ".wav")});
  return clips;
}

PublisherTranscripts publisherTranscripts(const fs::path& table) {
  std::vector<std::string> header;
  const auto lines = rows(table, header);
  if (header.empty() || header[0] != "clip") throw std::runtime_error(table.string() + " has no clip column");
  PublisherTranscripts transcripts;
  // A clip listed twice keeps its later row.
  for (const auto& line : lines)
    for (std::size_t column = 1; column < header.size(); ++column)
      transcripts[header[column]][line[0]] = line[column];
  return transcripts;
}

}  // namespace rivulet::testing
