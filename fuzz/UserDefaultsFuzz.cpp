// The settings reader never writes what it loads: a file that is a JSON object stays as it
// is, whatever its members hold; any other file is moved aside unchanged, and what was read
// from it goes to a new file that loads whole with the same settings (no file when nothing
// was read). A write of one key keeps every other member: a value that loaded reads the
// same afterwards, and a member that did not load is written back as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "platform/core/UserDefaults.hpp"

namespace {

using quedra::fuzz::require;
using Json = nlohmann::json;

constexpr const char* kProbe = "fuzzProbe";

// Reads every key the seeds use as every type (a mismatch reads as absent); true when all
// of them are absent.
bool readAll(const platform::UserDefaults& defaults) {
  bool empty = true;
  for (const char* key : {"model", "autoPaste", "shortcut", "statsTypingSpeed", "nested", "vocabulary"}) {
    empty = empty && !defaults.value(key);
    (void)defaults.boolean(key);
    (void)defaults.integer(key);
    (void)defaults.real(key);
    (void)defaults.string(key);
    (void)defaults.data(key);
    (void)defaults.dictionary(key);
  }
  return empty;
}

// Removes the files moved aside, checking each holds `input`; returns how many there were.
int removeMovedAside(const quedra::fuzz::ScratchFile& file, std::string_view input) {
  int moved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.folder())) {
    if (entry.path() == file.path()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    require(kept == input, "a damaged settings file is moved aside unchanged");
    std::filesystem::remove(entry.path());
    ++moved;
  }
  return moved;
}

// Writes the probe key over a file that loaded, then checks every other member of `input`.
void requireOtherMembersKept(const quedra::fuzz::ScratchFile& file, std::string_view input) {
  const Json original = Json::parse(input);
  std::map<std::string, std::optional<platform::DefaultsValue>> loaded;
  {
    platform::UserDefaults defaults(file.path());
    for (const auto& [key, member] : original.items()) loaded.emplace(key, defaults.value(key));
    if (!defaults.set(kProbe, true)) return;  // nothing was written
  }
  const Json rewritten = Json::parse(file.read());
  platform::UserDefaults reopened(file.path());
  for (const auto& [key, member] : original.items()) {
    if (key == kProbe) continue;
    require(reopened.value(key) == loaded.at(key), "a write of another key keeps a loaded value");
    if (!loaded.at(key)) {
      require(rewritten.contains(key) && rewritten.at(key) == member,
              "a write of another key keeps a member that did not load as it was written");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("defaults.json");
  const std::string_view input = quedra::fuzz::bytes(data, size);
  file.write(input);
  bool empty = false;
  platform::DefaultsDictionary loaded;
  {
    platform::UserDefaults defaults(file.path());
    empty = readAll(defaults);
    loaded = defaults.dictionaryRepresentation();
  }
  const int moved = removeMovedAside(file, input);
  if (moved == 0) {
    require(file.read() == input, "a settings file that loads is left as it was");
    requireOtherMembersKept(file, input);
  } else if (std::filesystem::exists(file.path())) {
    require(moved == 1, "a damaged settings file is moved aside once");
    platform::UserDefaults reopened(file.path());
    require(!reopened.damagedFile() && reopened.dictionaryRepresentation() == loaded,
            "the settings read from a damaged file are written to a new file that loads whole");
  } else {
    require(moved == 1 && empty, "a damaged settings file nothing is read from leaves the settings empty");
  }
  return 0;
}
