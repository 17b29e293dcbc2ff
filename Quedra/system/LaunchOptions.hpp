// What the command line asks the process to be: one of the command-line modes, tested in
// a fixed order where the first present wins, or else the tray application.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quedra {

enum class LaunchMode { selfTest, evalTranscribe, livePreviewBench, renderIcon, captureProbe, menuBar };

struct LaunchOptions {
  LaunchMode mode = LaunchMode::menuBar;
  // "--render-icon" mode: the element after the flag; nullopt when it is the last element.
  std::optional<std::string> renderIconPath;
  // Menu-bar mode: whether "--memory-bench" is present, and the seconds after it when the
  // next element is a decimal number.
  bool memoryBench = false;
  std::optional<double> memoryBenchSeconds;

  // Elements compare whole and exactly; the first element (the executable) takes part.
  static LaunchOptions parse(const std::vector<std::string>& arguments);
};

// The whole text as a decimal number: no white space and no trailing text.
std::optional<double> parseDecimal(const std::string& text);

}  // namespace quedra
