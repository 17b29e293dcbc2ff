/*
 * Cuts a text at each separator byte in one loop shared by both functions; a flag decides whether
 * empty pieces are kept.
 */
#include "platform/core/TextPieces.hpp"

namespace platform {
namespace {

std::vector<std::string> pieces(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (keepEmpty || !piece.empty()) out.emplace_back(piece);
    // The last piece is added before this return, so "a," gives "a" and, when empty pieces are
    // kept, "".
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> piecesBetween(std::string_view text, char separator) {
  return pieces(text, separator, true);
}

std::vector<std::string> nonEmptyPiecesBetween(std::string_view text, char separator) {
  return pieces(text, separator, false);
}

}  // namespace platform
