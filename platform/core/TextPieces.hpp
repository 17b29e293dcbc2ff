// A text cut at every one of a separator byte, for the line, field and word lists the
// readers and text passes take apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The pieces between the separators, empty ones too: n separators give n + 1 pieces, and an
// empty text one empty piece.
std::vector<std::string> piecesBetween(std::string_view text, char separator);

// The same without the empty pieces, as of separators in a row or at either end.
std::vector<std::string> nonEmptyPiecesBetween(std::string_view text, char separator);

}  // namespace platform
