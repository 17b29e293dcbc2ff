// Turns one embedded grammar member (a gzip member holding an OpenFst binary vector
// transducer with standard arcs) into a grammar the engine can run. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "text_processing/src/fst/Grammar.hpp"

namespace text_processing::fst {

// Why a member could not be loaded; the messages are the ones the log shows.
enum class GrammarLoadError { notGzip, notOpenFst };

std::string_view grammarLoadErrorMessage(GrammarLoadError error);

// Inflates the member whole and parses it. Every count and index in the file is checked
// against the bytes present, so a damaged member gives an error instead of a crash or a huge
// allocation. The arcs of every state come back sorted by input label.
std::variant<GrammarPtr, GrammarLoadError> loadGz(const std::uint8_t* member, std::size_t size);

// The inflated bytes of one gzip member, or notGzip.
std::variant<std::string, GrammarLoadError> inflateMember(const std::uint8_t* member, std::size_t size);

// Parses inflated OpenFst binary bytes (vector type, standard arcs, version 2 or later).
std::variant<GrammarPtr, GrammarLoadError> parseVectorFst(std::string_view bytes);

}  // namespace text_processing::fst
