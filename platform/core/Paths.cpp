/*
 * Resolves each folder from its environment variable, falling back to a fixed place or one below
 * the home folder. Nothing is cached, and no folder is created here.
 */
#include "platform/core/Paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace platform::paths {
namespace {

// XDG variables count only when they hold an absolute path.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path home() {
  // An empty HOME is passed over like an unset one; a relative one is taken as it stands, unlike
  // the XDG variables.
  if (const char* value = std::getenv("HOME"); value && value[0] != '\0') return value;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::filesystem::path applicationSupport() {
  return absoluteFromEnvironment("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

std::filesystem::path configuration() {
  return absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path temporary() { return absoluteFromEnvironment("TMPDIR").value_or("/tmp"); }

std::filesystem::path executable() {
  std::error_code error;
  // The error_code overload reports a failure without throwing; the caller then gets an empty
  // path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path{} : path;
}

}  // namespace platform::paths
