// The project's own speech set as bench/speech_set/make_speech_set.py writes it (a folder of
// clips/ and manifest.tsv), and the table of what the publishers' own packages heard in each
// clip (publisher_transcripts.py's). Plain functions; each throws std::runtime_error naming
// the file and the line it cannot read.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rivulet::testing {

struct SpeechClip {
  std::string name;  // the clip's file name without ".wav"
  std::string voice;
  std::string sentence;  // what was said
  std::filesystem::path file;
};

// The manifest's clips, in its order.
std::vector<SpeechClip> speechSetClips(const std::filesystem::path& set);

// The transcripts by recognizer (the table's column) and clip.
using PublisherTranscripts = std::map<std::string, std::map<std::string, std::string>>;

PublisherTranscripts publisherTranscripts(const std::filesystem::path& table);

}  // namespace rivulet::testing
