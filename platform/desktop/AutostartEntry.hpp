// The application's XDG autostart entry: a ".desktop" file in the user's autostart
// folder that the desktop session starts at login. Thread-compatible.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

class AutostartEntry {
 public:
  // `file` is the entry's path; `name` its display name; `executable` the program the
  // session starts (with no arguments).
  AutostartEntry(std::filesystem::path file, std::string name, std::filesystem::path executable);

  // "$XDG_CONFIG_HOME/autostart" (default ~/.config/autostart), read anew on each call.
  static std::filesystem::path defaultFolder();

  // True when the file exists, starts this executable and is neither hidden nor disabled.
  // An unreadable file reads as not enabled.
  bool isEnabled() const;

  // Writes the entry atomically (0644), creating the folder (0700) when missing; an
  // existing entry is replaced. Throws PosixError; an earlier entry is then unchanged.
  void install() const;

  // Deletes the entry; a missing file is fine. Throws PosixError on any other failure.
  void remove() const;

  // The file's contents as `install` writes them.
  std::string contents() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string name_;
  std::filesystem::path executable_;
};

// The Exec value for a program path: quoted and escaped as the desktop-entry rules ask
// when the path holds a space or a reserved character; "%" is always doubled.
std::string desktopExecValue(const std::filesystem::path& program);

}  // namespace platform
