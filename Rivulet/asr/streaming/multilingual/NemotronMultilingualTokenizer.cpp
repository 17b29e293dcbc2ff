/*
 * Separates language tags from text in one pass over the ids, then tidies the joined string.
 * Pieces come from a shared, read-only Tokenizer, while the set of tag ids alone decides what is a
 * tag, so a piece that merely looks like "<fr>" stays in the text.
 */
#include "Rivulet/asr/streaming/multilingual/NemotronMultilingualTokenizer.hpp"

#include <utility>

namespace rivulet {
namespace {

constexpr std::string_view kWordStart = "\xE2\x96\x81";  // U+2581

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Spaces, tabs and the other space separators, not line breaks.
std::size_t horizontalSpaceAt(const std::string& text, std::size_t at) {
  if (text[at] == ' ' || text[at] == '\t') return 1;
  static const std::string_view kSeparators[] = {
      "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  // compare shortens its range at the end of the text, so a cut-off separator does not match and
  // nothing is read past the end.
  for (const std::string_view separator : kSeparators)
    if (text.compare(at, separator.size(), separator) == 0) return separator.size();
  return 0;
}

std::string trimHorizontal(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size())
    if (const std::size_t width = horizontalSpaceAt(text, begin))
      begin += width;
    else
      break;
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over one UTF-8 character and see whether it is a space separator.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The width must cover the whole character; 0 never equals end - start, so any other character
    // stops the loop. For "a" followed by C2 A0, end is 3 and start steps back to 1; the width 2
    // matches and end becomes 1.
    if (horizontalSpaceAt(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string collapseSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Merges only ASCII spaces; tabs, line breaks and wider separators inside the text stay as they
  // are.
  for (const char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

}  // namespace

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(const std::filesystem::path& vocabPath,
                                                             std::set<std::int64_t> langTagTokenIds)
    : NemotronMultilingualTokenizer(std::make_shared<const Tokenizer>(vocabPath),
                                    std::move(langTagTokenIds)) {}

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(std::shared_ptr<const Tokenizer> base,
                                                             std::set<std::int64_t> langTagTokenIds)
    : base_(std::move(base)), langTagTokenIds_(std::move(langTagTokenIds)) {}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(std::span<const std::int64_t> ids) const {
  NemotronMultilingualDecoded decoded;
  std::string joined;
  for (const std::int64_t id : ids) {
    const std::optional<std::string> piece = base_->piece(id);
    if (langTagTokenIds_.count(id)) {
      // A tag id without a piece is still kept out of the text but does not settle the language,
      // so a later tag can.
      if (!decoded.detectedLanguage && piece) decoded.detectedLanguage = stripAngleBrackets(*piece);
      continue;
    }
    if (piece) joined += *piece;
  }
  // Markers must become spaces before trimming, or the first word would keep a leading space.
  // Pieces "<fr>" (a tag), U+2581 "bon" and "jour" give " bonjour", then "bonjour", with language
  // "fr".
  replaceAll(joined, kWordStart, " ");
  decoded.text = collapseSpaces(trimHorizontal(joined));
  return decoded;
}

std::optional<std::int64_t> NemotronMultilingualTokenizer::langTagTokenId(const std::string& code) const {
  const std::string tag = "<" + code + ">";
  // The set is walked in ascending order, so the lowest id wins when several share a piece. An id
  // without a piece compares unequal and is passed over.
  for (const std::int64_t id : langTagTokenIds_)
    if (base_->piece(id) == tag) return id;
  return std::nullopt;
}

std::string NemotronMultilingualTokenizer::stripAngleBrackets(const std::string& text) {
  // The size test keeps front and back off an empty string; "<>" gives an empty string.
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace rivulet
