/*
 * Keeps the user's saved files out of a run's reach and checks afterwards that they did not
 * change. The begin method copies the settings to a scratch file, points the process's settings at
 * the copy and only then snapshots the user's files byte for byte. The compare method reads the
 * same paths again and stops at the first difference. With watch the snapshot is taken alone and
 * the settings stay where they are.
 */
#include "Quedra/selftest/harness/UserStateGuard.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/FileStatsStorage.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/AutostartEntry.hpp"

namespace quedra::selftest {
namespace {

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives nullopt, which differs from the empty string of an empty
  // file.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

UserStateGuard::Item itemFor(std::string name, std::filesystem::path file) {
  // Read before the path is moved into the item.
  auto contents = readWhole(file);
  return {std::move(name), std::move(file), std::move(contents)};
}

}  // namespace

UserStateGuard UserStateGuard::begin() {
  // Fetched before the settings are redirected below, so the guard watches the user's own file and
  // not the scratch copy.
  const auto userSettings = platform::UserDefaults::standardFile();
  // In the run's own folder, so that a run that is killed leaves no copy of the settings
  // for long: the next run or start removes it.
  const auto folder = RunFolder::path() / "settings";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw SelfTestFailure("The scratch settings folder must be created, got '" + error.message() + "'");
  const auto scratch = folder / "defaults.json";
  // A user without saved settings is no error: nothing is copied and the scratch path is opened
  // without a file there.
  if (std::filesystem::exists(userSettings)) {
    std::filesystem::copy_file(userSettings, scratch, error);
    if (error)
      throw SelfTestFailure("The settings must be copied to the scratch folder, got '" + error.message() +
                            "'");
  }
  if (!platform::UserDefaults::openStandardAt(scratch))
    throw SelfTestFailure("The settings must not be opened before the self-test starts");
  UserStateGuard guard;
  guard.scratchSettings_ = scratch;
  // The settings file holds the window frame, typing speed, microphone choice, automatic
  // paste, model, language, shortcut and the login item's first-registration flag.
  guard.items_ = {itemFor("settings file", userSettings),
                  itemFor("History file", FileHistoryStorage::productionURL()),
                  itemFor("Stats file", FileStatsStorage::productionURL()),
                  itemFor("autostart entry", platform::AutostartEntry::defaultFolder() / "quedra.desktop")};
  return guard;
}

UserStateGuard UserStateGuard::watch(std::vector<std::filesystem::path> files) {
  UserStateGuard guard;
  for (auto& file : files) guard.items_.push_back(itemFor(file.filename().string(), file));
  return guard;
}

void UserStateGuard::compare(std::ostream& out) const {
  for (const auto& item : items_) {
    // Existence counts as well as content: a file missing at both times passes, while one created
    // or deleted during the run fails.
    expect(readWhole(item.file) == item.contents,
           "The self-test must not write the user's " + item.name + " (" + item.file.string() + ")");
    out << "PASS: " << item.name << " \u2014 the run left the user's " << item.name << " unchanged\n";
    out.flush();
  }
}

}  // namespace quedra::selftest
