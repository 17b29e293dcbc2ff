/*
 * Gathers host facts from /proc, /etc, uname and sysconf and joins them into one line. Small text
 * helpers read a file, find a keyed line and strip its padding or quotes; the public functions
 * combine them. A source that cannot be read gives empty text, which then turns into a fallback
 * such as "Linux" or nullopt instead of an exception.
 */
#include "Rivulet/core/SystemInfo.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/core/Files.hpp"
#include "platform/core/ProcessorCores.hpp"

namespace rivulet::SystemInfo {
namespace {

std::string readText(const char* path) {
  try {
    // A read without a value and a read that throws both end as empty text, so callers handle one
    // failure case.
    return platform::files::read(path).value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

// Returns a view into the caller's text, which must outlive the result. The NUL is trimmed at the
// back because device tree strings end with one.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\0')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of the first "key<sep>value" line whose key is `key`.
std::optional<std::string> field(std::string_view text, std::string_view key, char separator) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const std::size_t at = line.find(separator);
    // Splits at the first separator only, so a value may contain further ones. The trimmed key
    // must match entirely: "NAME" does not match a "PRETTY_NAME" line.
    if (at != std::string_view::npos && trim(line.substr(0, at)) == key) {
      return std::string(trim(line.substr(at + 1)));
    }
    // The last line may lack a newline; stopping here also keeps `end + 1` from wrapping around.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string unquote(std::string value) {
  // Removes one pair of equal quotes. The size check keeps a lone quote, which is both front and
  // back, from counting as a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A "<key>: <n> kB" line of /proc/self/status or /proc/meminfo, in bytes.
std::optional<std::uint64_t> kilobytes(std::string_view text, std::string_view key) {
  const auto value = field(text, key, ':');
  if (!value) return std::nullopt;
  unsigned long long number = 0;
  // Reading stops at the first non-digit, so "2048 kB" gives 2048 and the result is 2097152 bytes.
  // A value without a leading number gives nullopt.
  if (std::sscanf(value->c_str(), "%llu", &number) != 1) return std::nullopt;
  return static_cast<std::uint64_t>(number) * 1024;
}

}  // namespace

std::string_view architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "i386";
#else
  return "unknown";
#endif
}

std::string chipName(std::string_view cpuinfo, std::optional<std::string> deviceModel) {
  if (auto model = platform::processorModel(cpuinfo)) return *model;
  if (deviceModel && !deviceModel->empty()) return *deviceModel;
  return "UnknownChip";
}

std::string distributionName(std::string_view osRelease) {
  for (const char* key : {"PRETTY_NAME", "NAME"}) {
    if (auto value = field(osRelease, key, '='); value && !value->empty()) return unquote(*value);
  }
  return "Linux";
}

std::string formatMemory(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  // Fraction digits grow with the unit: none for KB, one for MB, two from GB on; trailing
  // zeros are dropped.
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Stops at PB, the last unit, so larger sizes stay in PB and the index remains within the table.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  // For example, 1572864 bytes become 1536 KB, then 1.5 MB, printed with one digit as "1.5".
  const int digits = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string number = text;
  // Only a fraction may lose zeros: "640" KB has no point and stays whole, while "32.00" shrinks
  // to "32." and then to "32".
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  return number + " " + units[unit];
}

std::string summary() {
  std::string osRelease = readText("/etc/os-release");
  // The second path is tried only when the first gives no text.
  if (osRelease.empty()) osRelease = readText("/usr/lib/os-release");
  struct utsname names {};
  const std::string kernel = ::uname(&names) == 0 ? names.release : "unknown";
  std::optional<std::string> deviceModel;
  // `model` copies the trimmed view while the temporary text behind it still exists. An empty
  // model leaves `deviceModel` unset.
  if (std::string model(trim(readText("/sys/firmware/devicetree/base/model"))); !model.empty())
    deviceModel = model;
  const auto memory = kilobytes(readText("/proc/meminfo"), "MemTotal");

  return distributionName(osRelease) + ", kernel " + kernel + ", arch=" + std::string(architecture()) +
         ", chip=" + chipName(readText("/proc/cpuinfo"), deviceModel) +
         ", cores=" + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + "/" +
         std::to_string(::sysconf(_SC_NPROCESSORS_CONF)) + ", mem=" + formatMemory(memory.value_or(0));
}

std::optional<std::uint64_t> currentResidentMemoryBytes() {
  return kilobytes(readText("/proc/self/status"), "VmRSS");
}

std::optional<std::uint64_t> peakResidentMemoryBytes() {
  return kilobytes(readText("/proc/self/status"), "VmHWM");
}

void logOnce(const AppLogger& logger) {
  static std::once_flag logged;
  // The summary is built only inside the winning call, and concurrent callers wait for it. If that
  // call throws, the flag stays unset and a later call tries again.
  std::call_once(logged, [&] { logger.info("Host environment: " + summary()); });
}

}  // namespace rivulet::SystemInfo
