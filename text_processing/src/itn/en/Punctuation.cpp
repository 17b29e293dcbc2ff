/*
 * Turns a phrase that is exactly one spoken mark into that mark, and tells how a written mark
 * joins its neighbours. The two public functions share no state: parse() goes from words to mark
 * through a fixed table, while attachment() takes the mark itself, so the result of the first can
 * be handed to the second.
 */
#include "text_processing/src/itn/en/Punctuation.hpp"

#include <unordered_map>

#include "text_processing/src/core/Text.hpp"

namespace text_processing::itn::en::punctuation {
namespace {

// Keys and values are views of string literals, which live as long as the program; a view of a
// temporary string would dangle here. Keys must be lower case, since parse() looks them up with
// the lowered phrase.
const std::unordered_map<std::string_view, std::string_view>& punctuationMarks() {
  // A table laid out by hand.
  // clang-format off
  static const std::unordered_map<std::string_view, std::string_view> table{
      {"exclamation point", "!"}, {"exclamation mark", "!"},  {"question mark", "?"},
      {"open parenthesis", "("},  {"close parenthesis", ")"}, {"left parenthesis", "("},
      {"right parenthesis", ")"}, {"open bracket", "["},      {"close bracket", "]"},
      {"left bracket", "["},      {"right bracket", "]"},     {"open brace", "{"},
      {"close brace", "}"},       {"left brace", "{"},        {"right brace", "}"},
      {"double quote", "\""},     {"single quote", "'"},      {"forward slash", "/"},
      {"back slash", "\\"},       {"period", "."},            {"dot", "."},
      {"comma", ","},             {"colon", ":"},             {"semicolon", ";"},
      {"hyphen", "-"},            {"dash", "-"},              {"ellipsis", "..."},
      {"ampersand", "&"},         {"asterisk", "*"},          {"at sign", "@"},
      {"hash", "#"},              {"percent", "%"},           {"plus", "+"},
      {"equals", "="},            {"tilde", "~"},             {"underscore", "_"},
      {"pipe", "|"},              {"slash", "/"}};
  // clang-format on
  return table;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const auto& table = punctuationMarks();
  auto found = table.find(phrase.lower());
  if (found == table.end()) return std::nullopt;
  return std::string(found->second);
}

// Compares the mark, not its spoken name: "," gives previous, while "-", "/" and both quotes give
// none.
Attachment attachment(std::string_view mark) {
  if (mark == "(" || mark == "[" || mark == "{") return Attachment::next;
  if (mark == "," || mark == "." || mark == ";" || mark == ":" || mark == "!" || mark == "?" ||
      mark == "..." || mark == ")" || mark == "]" || mark == "}") {
    return Attachment::previous;
  }
  return Attachment::none;
}

}  // namespace text_processing::itn::en::punctuation
