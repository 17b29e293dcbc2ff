/*
 * Checks how role names from the accessibility bus map to AX role names, with the editable and
 * single-line flags settling the roles that a name alone leaves open.
 */
#include <gtest/gtest.h>

#include "platform/desktop/FocusedElement.hpp"

namespace platform::desktop {
namespace {

TEST(AccessibilityRoleTest, BusRolesTakeTheirAccessibilityNames) {
  struct Case {
    const char* bus;
    bool editable, singleLine;
    const char* role;
  };
  // A text is AXTextArea unless it has a single line, and a combo box is AXComboBox when editable
  // but AXPopUpButton when not. An entry is AXTextField even with editable false. Unmapped roles
  // come back unchanged.
  const Case cases[] = {
      {"entry", false, true, "AXTextField"},       {"password text", true, true, "AXTextField"},
      {"text", true, true, "AXTextField"},         {"text", true, false, "AXTextArea"},
      {"combo box", true, true, "AXComboBox"},     {"combo box", false, false, "AXPopUpButton"},
      {"push button", false, false, "AXButton"},   {"toggle button", false, false, "AXButton"},
      {"label", false, false, "AXStaticText"},     {"page tab list", false, false, "AXTabGroup"},
      {"tool bar", false, false, "AXToolbar"},     {"frame", false, false, "AXWindow"},
      {"document web", false, false, "AXWebArea"}, {"panel", false, false, "AXGroup"},
      {"spin button", true, true, "spin button"},  // no equivalent: its own name
      {"terminal", false, false, "terminal"},
  };
  for (const auto& c : cases) EXPECT_EQ(accessibilityRole(c.bus, c.editable, c.singleLine), c.role) << c.bus;
}

}  // namespace
}  // namespace platform::desktop
