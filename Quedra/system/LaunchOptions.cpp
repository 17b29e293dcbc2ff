/*
 * Turns the argument list into a LaunchOptions by searching for whole elements, so the position of
 * a flag matters only for the value that follows it. The mode comes from one if-chain whose order
 * is the precedence; the memory bench is looked up separately and is recorded whichever mode was
 * chosen.
 */
#include "Quedra/system/LaunchOptions.hpp"

#include <algorithm>
#include <charconv>

namespace quedra {
namespace {

using Arguments = std::vector<std::string>;

Arguments::const_iterator find(const Arguments& arguments, const char* element) {
  return std::find(arguments.begin(), arguments.end(), element);
}

bool contains(const Arguments& arguments, const char* element) {
  return find(arguments, element) != arguments.end();
}

}  // namespace

std::optional<double> parseDecimal(const std::string& text) {
  std::string_view digits(text);
  // from_chars takes a leading minus but not a plus; a number may carry either.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Requiring the end of the text refuses "12s", where from_chars stops after 12.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

LaunchOptions LaunchOptions::parse(const Arguments& arguments) {
  LaunchOptions options;
  if (contains(arguments, "--self-test")) {
    options.mode = LaunchMode::selfTest;
  } else if (contains(arguments, "--eval-transcribe")) {
    // The next condition's initializer looks up "--render-icon" but tests "--live-preview-bench",
    // which therefore wins when both are present. `flag` stays in scope for the branches after it.
    options.mode = LaunchMode::evalTranscribe;
  } else if (const auto flag = find(arguments, "--render-icon");
             contains(arguments, "--live-preview-bench")) {
    options.mode = LaunchMode::livePreviewBench;
  } else if (flag != arguments.end()) {
    options.mode = LaunchMode::renderIcon;
    // The next element is taken as the path unchecked, even when it looks like another flag.
    if (std::next(flag) != arguments.end()) options.renderIconPath = *std::next(flag);
  } else if (contains(arguments, "--capture-probe")) {
    options.mode = LaunchMode::captureProbe;
  }
  if (const auto bench = find(arguments, "--memory-bench"); bench != arguments.end()) {
    options.memoryBench = true;
    if (std::next(bench) != arguments.end()) options.memoryBenchSeconds = parseDecimal(*std::next(bench));
  }
  return options;
}

}  // namespace quedra
