// The settings reader never writes what it loads: a file of valid settings stays as it
// is; a damaged one is moved aside unchanged and the settings start empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzSupport.hpp"
#include "platform/core/UserDefaults.hpp"

namespace {

using quedra::fuzz::require;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("defaults.json");
  const std::string_view input = quedra::fuzz::bytes(data, size);
  file.write(input);
  bool empty = false;
  {
    platform::UserDefaults defaults(file.path());
    empty = readAll(defaults);
  }
  const int moved = removeMovedAside(file, input);
  if (std::filesystem::exists(file.path())) {
    require(moved == 0 && file.read() == input, "a settings file that loads is left as it was");
  } else {
    require(moved == 1 && empty, "a damaged settings file is moved aside and the settings start empty");
  }
  return 0;
}
