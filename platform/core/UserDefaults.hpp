// The user's settings: typed values by key, kept in one JSON file and written atomically
// on every change. Thread-safe.
//
// A value of another type than the one asked for reads as absent. A member of the file that
// is not a typed value (`"flag": true` instead of `"flag": {"bool": true}`, an integer out of
// the 64-bit range) is logged once and reads as absent; it is written back unchanged until
// its key is set or removed. A file that does not parse (cut short, a value that is not
// JSON, nested deeper than settings ever are) is moved aside (never overwritten), every
// member that still parses alone is kept and written to a new file, and `damagedFile()`
// says so; a file that exists but cannot be read is left alone and nothing is written
// during this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/DefaultsValue.hpp"

namespace platform {

class UserDefaults {
 public:
  // Loads the settings kept at `file`; a missing file gives empty settings.
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The application's settings, "$XDG_CONFIG_HOME/Quedra/defaults.json", opened on first use.
  static UserDefaults& standard();
  static std::filesystem::path standardFile();
  // Makes `standard()` keep its settings in `file` instead of `standardFile()`, so that a
  // run can work on a scratch copy and leave the user's file alone. Only before the first
  // use of `standard()`: false afterwards, and nothing changes.
  static bool openStandardAt(std::filesystem::path file);

  std::optional<DefaultsValue> value(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::string> data(std::string_view key) const;
  std::optional<DefaultsDictionary> dictionary(std::string_view key) const;
  // Every typed value by its key (members of the file that did not decode are left out).
  DefaultsDictionary dictionaryRepresentation() const;

  // Stores the value and writes the file; true when the file now holds it. A failed write
  // is logged and the value stays set for this run. A value JSON cannot hold (NaN, an
  // infinity, a key or text that is not UTF-8, also inside a dictionary) is refused: false,
  // logged, and the settings stay as they were.
  bool set(std::string key, DefaultsValue value);
  bool setData(std::string key, std::string bytes) {
    return set(std::move(key), DefaultsData{std::move(bytes)});
  }
  // Forgets the key, also one whose stored member was ignored, and writes the file.
  bool remove(std::string_view key);

  const std::filesystem::path& file() const;

  // What the load found when the file did not parse: where the damaged file now is (empty
  // when it could not be moved and stays in place, unwritten), why, and how many settings
  // were read from it.
  struct DamagedFile {
    std::filesystem::path aside;
    std::string reason;
    std::size_t recoveredSettings = 0;
    friend bool operator==(const DamagedFile&, const DamagedFile&) = default;
  };
  std::optional<DamagedFile> damagedFile() const;

  // Why the last write of the file failed ("cannot write <file>: <reason>"), or from the
  // start why no write will be tried (an existing file that could not be read); nullopt
  // once a write succeeds. The settings of a failed write stay set, and every later change
  // writes them all again.
  std::optional<std::string> writeFailure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
