#include "text_processing/src/tn/en/Electronic.hpp"

#include <array>
#include <vector>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::electronic {
namespace {

std::string joinWith(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

// Reads "his/her" as "his slash her". Every piece must be letters only, so "1/2" and "a//b" are
// declined, and "and/or" is deliberately left without a reading.
std::optional<std::string> slashWords(std::string_view s) {
  if (asciiLower(s) == "and/or") return std::nullopt;
  const auto pieces = splitAt(s, '/');
  if (pieces.size() < 2) return std::nullopt;
  std::vector<std::string> lowered;
  for (auto piece : pieces) {
    if (!isLetters(piece)) return std::nullopt;
    lowered.push_back(asciiLower(piece));
  }
  return joinWith(lowered, " slash ");
}

std::optional<std::string> ipv4(std::string_view s) {
  const auto pieces = splitAt(s, '.');
  if (pieces.size() != 4) return std::nullopt;
  std::vector<std::string> spoken;
  for (auto piece : pieces) {
    if (piece.size() > 3 || !isDigits(piece)) return std::nullopt;
    spoken.push_back(spellDigits(piece));
  }
  return joinWith(spoken, " dot ");
}

std::optional<std::string> scheme(std::string_view s) {
  struct Scheme {
    std::string_view name, spoken;
  };
  static constexpr std::array<Scheme, 4> kSchemes = {
      {{"https", "HTTPS"}, {"http", "HTTP"}, {"ftp", "FTP"}, {"file", "file"}}};
  const std::string lower = asciiLower(s);
  for (const auto& scheme : kSchemes) {
    // The colon right after the name keeps "http" from matching "https:", so the table order does
    // not matter. The size test protects the index. The remainder starts at the colon, which is
    // therefore spoken as well.
    if (startsWith(lower, scheme.name) && s.size() > scheme.name.size() && s[scheme.name.size()] == ':')
      return std::string(scheme.spoken) + " " + renderRemainder(s.substr(scheme.name.size()), true);
  }
  return std::nullopt;
}

}  // namespace

// Looks at the part before the first slash. "example.com" passes, but "3.com" does not, because
// some label before the last must contain a letter.
bool isBareDomain(std::string_view text) {
  const std::string_view host = text.substr(0, text.find('/'));
  const auto labels = splitAt(host, '.');
  if (labels.size() < 2) return false;
  bool letterBeforeLast = false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) return false;
    if (i + 1 < labels.size())
      for (char c : labels[i]) letterBeforeLast |= isLetter(c);
  }
  const auto last = labels.back();
  // The last label must be two to four letters, which turns away decimals such as "3.14" and short
  // forms such as "e.g".
  return last.size() >= 2 && last.size() <= 4 && isLetters(last) && letterBeforeLast;
}

// Only the final label of the host is marked as last, which gives it the casing of a domain
// ending. The first slash is spoken here, and renderRemainder gets what follows it.
std::string renderDomainPath(std::string_view text, bool inAddress) {
  const std::size_t slash = text.find('/');
  const auto labels = splitAt(text.substr(0, slash), '.');
  std::vector<std::string> spoken;
  for (std::size_t i = 0; i < labels.size(); ++i)
    spoken.push_back(renderLabel(labels[i], inAddress, i + 1 == labels.size()));
  std::string out = joinWith(spoken, " dot ");
  if (slash == std::string_view::npos) return out;
  return out + " slash " + renderRemainder(text.substr(slash + 1), inAddress);
}

// Speaks each separator as a word and each run between separators as a label.
std::string renderRemainder(std::string_view text, bool inAddress) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  auto endLabel = [&](std::size_t end) {
    // Empty runs add no token, so "//" gives "slash slash" with nothing in between.
    if (end > start) tokens.push_back(renderLabel(text.substr(start, end - start), inAddress, false));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '.' && c != '/' && c != ':') continue;
    endLabel(i);
    tokens.emplace_back(c == '.' ? "dot" : c == '/' ? "slash" : "colon");
    start = i + 1;
  }
  // The last label has no separator after it, so the loop leaves it to this call.
  endLabel(text.size());
  static const std::array<std::string_view, 8> kExtUpper = {"html", "htm", "xml", "css",
                                                            "json", "php", "asp", "sql"};
  // A known file ending after a dot is put in capitals: "index.html" gives "index dot HTML".
  if (tokens.size() >= 2 && tokens[tokens.size() - 2] == "dot") {
    const std::string last = asciiLower(tokens.back());
    for (auto ext : kExtUpper)
      if (last == ext) tokens.back() = asciiUpper(last);
  }
  return joinWith(tokens, " ");
}

// Needs exactly one "@" with text on both sides. Dots in the local part are spoken, and the domain
// may carry a path.
std::optional<std::string> parseEmail(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> pieces;
  for (auto piece : splitAt(local, '.')) pieces.push_back(renderLabel(piece, true, false));
  return joinWith(pieces, " dot ") + " at " + renderDomainPath(domain, true);
}

std::optional<std::string> parse(std::string_view text) {
  const std::string_view s = text::trim(text);
  if (s.empty()) return std::nullopt;
  const char first = s.front();
  const char last = s.back();
  if (!isLetter(first) && !isDigit(first)) return std::nullopt;
  // A closing slash is allowed because web addresses often end in one. Other final punctuation
  // declines the text.
  if (!isLetter(last) && !isDigit(last) && last != '/') return std::nullopt;
  // Slash words are tried only without a dot or "@", so that addresses with a path are not taken
  // for them.
  if (s.find('/') != std::string_view::npos && s.find('.') == std::string_view::npos &&
      s.find('@') == std::string_view::npos) {
    if (auto result = slashWords(s)) return result;
  }
  if (text::countWords(s) != 1) return std::nullopt;
  if (auto result = ipv4(s)) return result;
  // An "@" settles the kind: if parseEmail declines, no later reader is tried.
  if (s.find('@') != std::string_view::npos) return parseEmail(s);
  if (auto result = scheme(s)) return result;
  if (startsWith(asciiLower(s), "www.")) return renderRemainder(s, true);
  if (isBareDomain(s)) return renderDomainPath(s, false);
  return std::nullopt;
}

}  // namespace text_processing::tn::en::electronic
