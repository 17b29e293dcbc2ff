// Spoken e-mail and web addresses: *first dot last at example dot com* is
// first.last@example.com, *h t t p s colon slash slash example dot com* https://example.com,
// *example dot com* example.com.
//
// Stateless; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::electronic {

// An e-mail address needs an address-like name before "at" (no stop word, no two plain words
// run together) and a well-formed domain after it; a bare domain must begin at the text's
// first word. Texts that only happen to hold "at" and a later "dot" give nothing.
std::optional<std::string> parse(std::string_view text);

// The domain reading: separator words as their characters, spelled letters and words run
// together, letter case kept; a stop word or a word that cannot be part of a domain ends the
// reading, and it and the words after it follow as they are.
std::string parseDomainPartWithCase(std::string_view text);

// True for a lower-case word that ends the reading of a domain ("and", "the", "at", ...).
bool isStopWord(std::string_view word);

}  // namespace text_processing::itn::en::electronic
