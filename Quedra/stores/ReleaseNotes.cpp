/*
 * Turns a version's Markdown file into bullet and paragraph lines. `bundled` supplies the running
 * version and the resource folder, `load` reads and checks the file, and `parse` splits the text;
 * a step that finds nothing ends the chain with nullopt.
 */
#include "Quedra/stores/ReleaseNotes.hpp"

#include "platform/core/BundleInfo.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// Trims spaces, tabs and other space separators, but no line break (a carriage return
// stays).
std::string trimSpaces(std::string_view line) {
  // Works on code points because a space separator can take several bytes in UTF-8, as U+3000
  // takes three.
  const auto text = platform::unicode::decodeUtf8(line);
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && platform::unicode::isSpaceOrTab(text[start])) ++start;
  while (end > start && platform::unicode::isSpaceOrTab(text[end - 1])) --end;
  return platform::unicode::encodeUtf8(std::u32string_view(text).substr(start, end - start));
}

}  // namespace

std::optional<std::string> ReleaseNotes::runningVersion() {
  return platform::BundleInfo::main().shortVersion;
}

std::optional<ReleaseNotes> ReleaseNotes::bundled() {
  const auto version = runningVersion();
  if (!version) return std::nullopt;
  std::optional<std::filesystem::path> folder;
  if (const auto resources = platform::BundleInfo::main().resourceDirectory)
    folder = *resources / "ReleaseNotes";
  return load(*version, folder);
}

std::optional<ReleaseNotes> ReleaseNotes::load(const std::string& version,
                                               const std::optional<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  std::optional<std::string> text;
  try {
    text = platform::files::read(*folder / (version + ".md"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Checked before `parse`, whose trimming decodes each line as UTF-8.
  if (!text || !platform::unicode::isValidUtf8(*text)) return std::nullopt;
  return parse(version, *text);
}

std::optional<ReleaseNotes> ReleaseNotes::parse(std::string version, std::string_view markdown) {
  ReleaseNotes notes{std::move(version), {}};
  for (;;) {
    const auto end = markdown.find('\n');
    const auto line = trimSpaces(markdown.substr(0, end));
    // The line is already trimmed, so a lone "- " has become "-" and counts as a paragraph. The
    // bullet's text is not trimmed again: "-  x" gives " x".
    if (line.starts_with("- ")) {
      notes.lines.push_back(Line::bullet(line.substr(2)));
    } else if (!line.empty()) {
      notes.lines.push_back(Line::paragraph(line));
    }
    if (end == std::string_view::npos) break;
    // Drops the line and its line feed. After a final line feed the rest is empty, which gives one
    // more blank line and ends the loop.
    markdown.remove_prefix(end + 1);
  }
  if (notes.lines.empty()) return std::nullopt;
  return notes;
}

}  // namespace quedra
