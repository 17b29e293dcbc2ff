// A tiny LuxTTS set in TorchScript for the tests that speak through the whole chain: a text
// encoder that passes its ids on, a decoder that flows toward the text condition, vocoders
// for two buckets, and a phoneme table of the symbols of "hello" with its punctuation.
#pragma once

#include <filesystem>

namespace rivulet::luxtts_testing {

// The set's base folder (its "luxtts" folder holds the "gpu" variant), written once a run.
std::filesystem::path tinyTorchScriptSet();

}  // namespace rivulet::luxtts_testing
