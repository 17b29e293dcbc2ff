// A tiny StyleTTS2 set for end-to-end runs: the eight stage models and the three bucket
// pairs as TorchScript with the engine's inputs and outputs, the copying grapheme-to-phoneme
// pair and a small lexicon, laid out under one models root ("styletts2", "kokoro"). Every
// token lasts 3 frames and the upsampler gives 300 samples a frame, so a piece of N ids
// comes out as 900 N - 50 samples within [-0.5, 0.5].
#pragma once

#include <filesystem>

namespace rivulet::testing {

// Writes the set into `root` once per process and returns `root`.
const std::filesystem::path& styleTTS2TinySet();

// The front end alone: "kokoro" with the copying grapheme-to-phoneme pair and the lexicon.
void writeStyleTTS2FrontEnd(const std::filesystem::path& root);

// Copies of the shared set's folders into `root` (the lexicon optional).
void copyStyleTTS2TinySet(const std::filesystem::path& root, bool withLexicon = true);

// A mono 24 kHz WAV of `samples` samples.
void writeReferenceClip(const std::filesystem::path& file, int samples);

}  // namespace rivulet::testing
