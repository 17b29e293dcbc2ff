// The "vocab.json" files of the recognizer families: a JSON object from decimal token ids to
// pieces, or (where a family accepts it) a JSON array of pieces indexed by id. Stateless;
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Rivulet/asr/Vocabulary.hpp"

namespace rivulet::PieceVocabularyFile {

// The id a member name spells: an optional "+" or "-", then decimal digits only, within the
// signed 64-bit range; nullopt otherwise.
std::optional<std::int64_t> parseTokenId(std::string_view key);

// The vocabulary of `json`: an object whose every value is a string (members whose names are
// no id are skipped; of two names for one id the later wins), or with `acceptArray` an array
// of strings. nullopt for text that is not JSON or of any other shape.
std::optional<Vocabulary> parse(std::string_view json, bool acceptArray);

}  // namespace rivulet::PieceVocabularyFile
