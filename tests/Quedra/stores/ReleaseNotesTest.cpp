/*
 * Checks how release notes are parsed from Markdown text, loaded from a folder by version, and
 * found through the bundle's version and resource folder. Missing, unreadable or blank notes come
 * back as no value instead of as empty notes. The bundle test replaces process-wide information
 * and has to put it back at its end.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/ReleaseNotes.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using Line = ReleaseNotes::Line;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

// Each line is trimmed first and classified after: a hyphen followed by a space makes a bullet,
// other text a paragraph. So the indented case trims to "- indented" and yields "indented", while
// "- " loses its space and no longer has the marker.
TEST(ReleaseNotesTest, BulletsAndParagraphsFollowTheTrimmedLine) {
  const struct {
    const char* markdown;
    std::vector<Line> lines;
  } cases[] = {
      {"- First **change**\n\nA plain line.\n- Second change",
       {Line::bullet("First **change**"), Line::paragraph("A plain line."), Line::bullet("Second change")}},
      {"- text", {Line::bullet("text")}},
      {"-text", {Line::paragraph("-text")}},
      {"* text", {Line::paragraph("* text")}},
      {" \t - indented  \t", {Line::bullet("indented")}},
      {"-   spaced", {Line::bullet("  spaced")}},  // spaces after the marker stay
      {"- ", {Line::paragraph("-")}},              // trims to a lone hyphen
      {"## Heading", {Line::paragraph("## Heading")}},
      {"\xC2\xA0\xE2\x80\x83- wide\xE3\x80\x80", {Line::bullet("wide")}},  // other space separators
      {"line\r\n", {Line::paragraph("line\r")}},                           // a carriage return is not trimmed
  };
  for (const auto& c : cases) {
    const auto notes = ReleaseNotes::parse("1.4.0", c.markdown);
    ASSERT_TRUE(notes) << c.markdown;
    EXPECT_EQ(notes->version, "1.4.0");
    EXPECT_EQ(notes->lines, c.lines) << c.markdown;
  }
  EXPECT_FALSE(ReleaseNotes::parse("1.4.0", ""));
  // Each of these lines trims to nothing, which counts the same as no text.
  EXPECT_FALSE(ReleaseNotes::parse("1.4.0", "\n  \n\t\n"));
}

TEST(ReleaseNotesTest, LoadsOnlyTheRunningVersionsReadableFile) {
  TemporaryDirectory folder;
  writeFile(folder / "1.4.0.md", "- New\n");
  writeFile(folder / "1.5.0.md", "bad \xff byte\n");
  writeFile(folder / "1.6.0.md", "   \n\n");

  EXPECT_EQ(ReleaseNotes::load("1.4.0", folder.path()), (ReleaseNotes{"1.4.0", {Line::bullet("New")}}));
  EXPECT_FALSE(ReleaseNotes::load("1.3.0", folder.path()));  // other versions have files
  EXPECT_FALSE(ReleaseNotes::load("1.5.0", folder.path()));  // not UTF-8
  EXPECT_FALSE(ReleaseNotes::load("1.6.0", folder.path()));  // blank
  EXPECT_FALSE(ReleaseNotes::load("1.4.0", std::nullopt));
}

TEST(ReleaseNotesTest, BundledReadsTheResourceFolderOfTheRunningVersion) {
  TemporaryDirectory resources;
  writeFile(resources / "ReleaseNotes" / "2.0.md", "Faster.\n");
  platform::BundleInfo info;
  info.shortVersion = "2.0";
  info.resourceDirectory = resources.path();
  // The override takes a copy of the state to test, so each change to info below needs another
  // call.
  platform::BundleInfo::overrideMain(info);
  EXPECT_EQ(ReleaseNotes::runningVersion(), "2.0");
  EXPECT_EQ(ReleaseNotes::bundled(), (ReleaseNotes{"2.0", {Line::paragraph("Faster.")}}));

  info.resourceDirectory.reset();
  platform::BundleInfo::overrideMain(info);
  EXPECT_FALSE(ReleaseNotes::bundled());
  info.resourceDirectory = resources.path();
  info.shortVersion.reset();
  platform::BundleInfo::overrideMain(info);
  EXPECT_FALSE(ReleaseNotes::bundled());
  // Lifts the override, which would otherwise stay in force for later tests in this process.
  platform::BundleInfo::overrideMain(std::nullopt);
}

}  // namespace
}  // namespace quedra
