// A small LuxTTS lexicon and auxiliary file for the grapheme-to-phoneme tests: rows with
// context forms, phrases, homographs, word sets and letter names, written as the two
// resource files (the lexicon as a raw DEFLATE stream).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rivulet::luxtts_testing {

// `text` as one raw DEFLATE stream.
std::string rawDeflate(std::string_view text);
// The lexicon's lines and the auxiliary JSON.
std::string lexiconText();
std::string auxJson();
// Both files, under their resource names, in `folder`.
void writeResources(const std::filesystem::path& folder);

}  // namespace rivulet::luxtts_testing
