// Which program start at login starts: a development build's executable gives way to an
// installed Quedra; an installed one starts itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quedra/system/LoginItemProgram.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

// A build tree with its executable, and places where Quedra may be installed.
struct Places {
  // Must stay the first member: the paths below are initialized from it, in order of declaration.
  testing_support::TemporaryDirectory root;
  fs::path buildTree = root / "build";
  fs::path built = buildTree / "quedra";
  fs::path prefix = root / "usr-local" / "bin" / "quedra";
  fs::path onPath = root / "home-bin" / "quedra";
  fs::path notExecutable = root / "share" / "quedra";
  fs::path linkToBuilt = root / "links" / "quedra";
  // Never created, so it stands for an install location that holds nothing.
  fs::path missing = root / "opt" / "bin" / "quedra";

  Places() {
    for (const auto& program : {built, prefix, onPath}) writeProgram(program, fs::perms::owner_all);
    // The file exists but has no execute bit, so only its permissions rule it out.
    writeProgram(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(linkToBuilt.parent_path());
    // The link lies outside the build tree and resolves into it, so its path as written looks like
    // an installed program.
    fs::create_symlink(built, linkToBuilt);
  }

  static void writeProgram(const fs::path& path, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    testing_support::writeFile(path, "#!/bin/sh\n");
    // Set after writing, since the write creates the file and these exact permissions must be the
    // ones that remain.
    fs::permissions(path, permissions);
  }
};

TEST(LoginItemProgramTest, ABuildTreesExecutableGivesWayToAnInstalledOne) {
  Places places;
  // `installed` is in order of preference: the first candidate that exists, is executable and does
  // not lead back into the build tree wins. When none qualifies, the running program is the
  // answer.
  struct Case {
    const char* name;
    fs::path running;
    std::vector<fs::path> installed;
    fs::path expected;
  };
  // In the last row the running program lies outside the build tree, so it is kept even though the
  // prefix holds a usable candidate.
  const Case cases[] = {
      {"installed under the prefix", places.built, {places.prefix, places.onPath}, places.prefix},
      {"found on PATH", places.built, {places.missing, places.onPath}, places.onPath},
      {"a file that is not executable is passed over",
       places.built,
       {places.notExecutable, places.onPath},
       places.onPath},
      {"PATH leading back to the build tree is passed over",
       places.built,
       {places.linkToBuilt, places.prefix},
       places.prefix},
      {"nothing installed: the build tree's own",
       places.built,
       {places.missing, places.linkToBuilt},
       places.built},
      {"an installed executable starts itself", places.onPath, {places.prefix}, places.onPath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_item_program::choose(c.running, places.buildTree, c.installed), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quedra
