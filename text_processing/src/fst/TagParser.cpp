#include "text_processing/src/fst/TagParser.hpp"

#include "platform/core/Unicode.hpp"

namespace text_processing::fst {

namespace {

bool isNameChar(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

TagParser::TagParser(std::string_view tagged) : text_(platform::unicode::decodeUtf8(tagged)) {}

void TagParser::skipWhitespace() {
  while (pos_ < text_.size() && platform::unicode::isWhitespace(text_[pos_])) ++pos_;
}

std::string TagParser::readName() {
  std::string name;
  while (pos_ < text_.size() && isNameChar(text_[pos_])) name.push_back(static_cast<char>(text_[pos_++]));
  return name;
}

// A text value ends at the first double quote followed by a space or the end of the text.
std::string TagParser::readQuoted() {
  if (at(U'"')) ++pos_;
  std::u32string value;
  while (pos_ < text_.size()) {
    if (text_[pos_] == U'"' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == U' ')) {
      ++pos_;
      break;
    }
    value.push_back(text_[pos_++]);
  }
  return platform::unicode::encodeUtf8(value);
}

FieldList TagParser::readNested() {
  FieldList nested = fields();
  skipWhitespace();
  if (at(U'}')) ++pos_;
  return nested;
}

FieldList TagParser::fields() {
  FieldList list;
  while (true) {
    skipWhitespace();
    if (pos_ >= text_.size() || at(U'}')) break;
    std::string name = readName();
    if (name.empty()) break;
    skipWhitespace();
    Field field{std::move(name), std::string()};
    if (field.name == "preserve_order") {
      if (at(U':')) ++pos_;
      skipWhitespace();
      while (pos_ < text_.size() && isAsciiLetter(text_[pos_])) ++pos_;
      field.value = OrderFlag{};
    } else if (at(U'{')) {
      ++pos_;
      field.value = readNested();
    } else if (at(U':')) {
      ++pos_;
      skipWhitespace();
      field.value = readQuoted();
    } else {
      // "tokens cardinal { ... }" reads as "tokens { cardinal { ... } }".
      field.value = readNested();
    }
    list.push_back(std::move(field));
  }
  return list;
}

}  // namespace text_processing::fst
