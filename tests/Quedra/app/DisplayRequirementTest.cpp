// Which Qt platform the executable starts on, for each session and command line.
#include <gtest/gtest.h>

#include "Quedra/app/DisplayRequirement.hpp"

namespace quedra {
namespace {

using Decision = DisplayRequirement::Decision;

// With no platform chosen, an X server gives useX11 even for --render-icon. Without one, the plain
// app and --memory-bench are refused, while --render-icon, --self-test and --ownership-probe go
// offscreen. A chosen "xcb" still needs the server, and a chosen "offscreen" is kept either way.
TEST(DisplayRequirementTest, TheAppNeedsAnXServerAndCommandLineModesNone) {
  const struct {
    // nullopt means that no platform was chosen; a failing row prints it as (unset).
    std::optional<std::string> chosen;
    bool x11;
    // Starts with the program name and must not be empty, since the failure message calls back()
    // on it.
    std::vector<std::string> arguments;
    Decision decision;
  } cases[] = {
      {std::nullopt, true, {"quedra"}, Decision::useX11},
      {"xcb", true, {"quedra"}, Decision::useX11},
      {std::nullopt, false, {"quedra"}, Decision::refuse},
      {"xcb", false, {"quedra"}, Decision::refuse},
      {std::nullopt, false, {"quedra", "--memory-bench", "5"}, Decision::refuse},
      {"offscreen", false, {"quedra"}, Decision::keepChosen},
      {"offscreen", true, {"quedra"}, Decision::keepChosen},
      {std::nullopt, false, {"quedra", "--render-icon", "/tmp/x.iconset"}, Decision::offscreen},
      {std::nullopt, false, {"quedra", "--self-test"}, Decision::offscreen},
      {std::nullopt, false, {"quedra", "--ownership-probe", "/tmp/lock"}, Decision::offscreen},
      {std::nullopt, true, {"quedra", "--render-icon", "/tmp/x.iconset"}, Decision::useX11},
  };
  for (const auto& c : cases) {
    const DisplayRequirement requirement{c.chosen, c.x11};
    EXPECT_EQ(requirement.decide(c.arguments), c.decision)
        << c.chosen.value_or("(unset)") << " x11 " << c.x11 << " " << c.arguments.back();
  }
}

}  // namespace
}  // namespace quedra
