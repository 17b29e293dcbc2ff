// The host in one line, the process's resident memory, and the once-per-process host log
// line of the model loaders. Stateless apart from the once-only flag; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

namespace SystemInfo {

// "<distribution>, kernel <release>, arch=<arch>, chip=<cpu>, cores=<online>/<configured>,
// mem=<memory>", read anew on every call. There is no translated-binary flag to report here.
std::string summary();

// The architecture the program is built for: "x86_64", "arm64" or the compiler's name.
std::string_view architecture();
// Always false here: no build of this program runs on a Mac.
constexpr bool isAppleSilicon = false;
constexpr bool isIntelMac = false;

// Resident memory of this process (VmRSS) and its peak (VmHWM) in bytes; nullopt when
// /proc/self/status cannot be read.
std::optional<std::uint64_t> currentResidentMemoryBytes();
std::optional<std::uint64_t> peakResidentMemoryBytes();

// Logs "Host environment: " and the summary at info level through `logger`, once per
// process however many callers race.
void logOnce(const AppLogger& logger);

// The pieces of `summary`, from the texts of the files they come from.
// The CPU model name of /proc/cpuinfo ("model name", else "Hardware", else "Model", else
// `deviceModel`), or "UnknownChip".
std::string chipName(std::string_view cpuinfo, std::optional<std::string> deviceModel = std::nullopt);
// PRETTY_NAME of os-release, else NAME, else "Linux".
std::string distributionName(std::string_view osRelease);
// A memory size with binary units: "512 bytes", "64 KB", "1.5 MB", "23.41 GB", "32 GB".
std::string formatMemory(std::uint64_t bytes);

}  // namespace SystemInfo

}  // namespace rivulet
