// What is new in the running version: the bundled "ReleaseNotes/<version>.md" turned
// into bullet and paragraph lines. A plain value; the functions are thread-safe.
//
// File format: UTF-8, lines separated by line feeds. After trimming spaces, tabs and the
// other space separators at both ends, a line starting with "- " is a bullet (the rest of
// the line, as written), any other non-blank line a paragraph; blank lines are skipped.
// No other markup is interpreted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quedra {

struct ReleaseNotes {
  struct Line {
    enum class Kind { bullet, paragraph };
    Kind kind = Kind::paragraph;
    std::string text;

    static Line bullet(std::string text) { return {Kind::bullet, std::move(text)}; }
    static Line paragraph(std::string text) { return {Kind::paragraph, std::move(text)}; }
    friend bool operator==(const Line&, const Line&) = default;
  };

  std::string version;
  std::vector<Line> lines;  // never empty

  // The running application's short version, when the build names one.
  static std::optional<std::string> runningVersion();

  // The notes of the running version from the bundle's resources; nullopt when there is
  // no version, no resource folder, no file for this version, or nothing in it.
  static std::optional<ReleaseNotes> bundled();

  // The notes in "<folder>/<version>.md"; nullopt when the folder is absent, the file is
  // missing, unreadable or not UTF-8, or holds only blank lines.
  static std::optional<ReleaseNotes> load(const std::string& version,
                                          const std::optional<std::filesystem::path>& folder);

  // The notes a file's text gives; nullopt when no line is left.
  static std::optional<ReleaseNotes> parse(std::string version, std::string_view markdown);

  friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};

}  // namespace quedra
