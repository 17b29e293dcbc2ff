// Which focused element or window counts as a text input a paste may go to, and the keys
// that paste there.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Quedra/delivery/PasteTarget.hpp"

namespace quedra {
namespace {

using platform::desktop::AccessibleDescription;
using platform::desktop::FocusedElement;

// One row of input for isInputEligible, in its parameter order, with the expected answer last.
// caret says whether the element reports a text caret.
struct Eligibility {
  std::optional<std::string> role, subrole, roleDescription;
  bool caret;
  bool eligible;
};

TEST(PasteTargetTest, InputEligibilityFollowsTheRoleRulesInOrder) {
  // The rows show which rule outranks which. Text roles pass without a caret, and the role is
  // trimmed first. Buttons, static text, windows and toolbars fail even with a caret or a
  // promising description. A web area needs a caret. Other roles pass through a caret, a search
  // subrole or a description, whose case does not matter. An empty, blank or absent role fails
  // whatever else is reported.
  const Eligibility cases[] = {
      {"AXTextField", std::nullopt, std::nullopt, false, true},
      {"AXTextArea", std::nullopt, std::nullopt, false, true},
      {" AXComboBox\n", std::nullopt, std::nullopt, false, true},
      {"AXButton", std::nullopt, std::nullopt, true, false},
      {"AXStaticText", std::nullopt, "text entry area", true, false},
      {"AXWindow", std::nullopt, std::nullopt, true, false},
      {"AXToolbar", std::nullopt, std::nullopt, true, false},
      {"AXWebArea", std::nullopt, std::nullopt, false, false},
      {"AXWebArea", std::nullopt, std::nullopt, true, true},
      {"AXGroup", std::nullopt, std::nullopt, true, true},
      {"AXGroup", std::nullopt, std::nullopt, false, false},
      {"spin button", "AXSearchField", std::nullopt, false, true},
      {"AXGroup", std::nullopt, "Rich TEXT Entry Area", false, true},
      {"AXGroup", std::nullopt, "search field", false, true},
      {"AXGroup", std::nullopt, "group", false, false},
      {"", std::nullopt, "text field", true, false},
      {"  ", std::nullopt, "text field", true, false},
      {std::nullopt, std::nullopt, "text field", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PasteTarget::isInputEligible(c.role, c.subrole, c.roleDescription, c.caret), c.eligible)
        << (c.role ? *c.role : "(none)") << " / " << c.roleDescription.value_or("(none)") << " caret "
        << c.caret;
}

// What the window and the accessibility bus report, and whether a paste may go there.
struct Report {
  const char* name;
  // Lookup tells a missing element apart from a failed search, and the rows below treat the two
  // differently.
  FocusedElement::Lookup lookup;
  // Set only in the rows whose lookup is found.
  std::optional<AccessibleDescription> element;
  bool busWindow;      // the bus reports an active window
  bool keyboardFocus;  // the X input focus is inside the frontmost window
  bool eligible;
};

TEST(PasteTargetTest, TheWindowDecidesWhereNoElementIsReported) {
  const AccessibleDescription field{"AXTextField", std::nullopt, "text", true, std::nullopt};
  const AccessibleDescription button{"AXButton", std::nullopt, "push button", false, std::nullopt};
  using Lookup = FocusedElement::Lookup;
  // With no element, either sign of a focused window is enough. A failed lookup refuses the paste
  // even when both signs are present, since the focus is then unknown. A found element is judged
  // by its role, but it also needs the bus window: keyboard focus alone does not make up for that.
  const Report reports[] = {
      {"no element, bus window", Lookup::noValue, std::nullopt, true, false, true},
      {"no element, keyboard focus", Lookup::noValue, std::nullopt, false, true, true},
      {"no element, no window", Lookup::noValue, std::nullopt, false, false, false},
      {"not on the bus, keyboard focus", Lookup::notOnBus, std::nullopt, false, true, true},
      {"not on the bus, focus elsewhere", Lookup::notOnBus, std::nullopt, false, false, false},
      {"no answer in time", Lookup::failed, std::nullopt, true, true, false},
      {"field", Lookup::found, field, true, true, true},
      {"field without a bus window", Lookup::found, field, false, true, false},
      {"button", Lookup::found, button, true, true, false},
  };
  for (const auto& r : reports) {
    platform::desktop::FrontmostWindow front{99, 7, "xterm", "XTerm", r.keyboardFocus};
    const auto target = PasteTarget::make(front, {r.lookup, r.element, r.busWindow});
    // Everything but eligibility is carried over in every case, so a refused target still names
    // its window, process, element and keys.
    EXPECT_EQ(target.isEligible, r.eligible) << r.name;
    EXPECT_EQ(target.pid, 7) << r.name;
    EXPECT_EQ(target.window, 99u) << r.name;
    EXPECT_EQ(target.element, r.element) << r.name;
    EXPECT_EQ(target.keys, PasteKeys::shiftInsert()) << r.name;
  }
  // A window without a process id can still be pasted into. Its pid becomes 0, which therefore
  // means unknown here and must not be used as a process.
  const auto anonymous =
      PasteTarget::make({5, std::nullopt, "", "", true}, {Lookup::notOnBus, std::nullopt, false});
  EXPECT_TRUE(anonymous.isEligible) << "a window that names no process";
  EXPECT_EQ(anonymous.pid, 0);
}

TEST(PasteTargetTest, TerminalsGetThePasteKeysTheyUnderstand) {
  const struct {
    const char* instance;
    const char* className;
    PasteKeys keys;
  } windows[] = {
      {"xterm", "XTerm", PasteKeys::shiftInsert()},
      {"uxterm", "UXTerm", PasteKeys::shiftInsert()},
      {"urxvt", "URxvt", PasteKeys::shiftInsert()},
      {"gnome-terminal-server", "Gnome-terminal", PasteKeys::controlShiftV()},
      {"konsole", "konsole", PasteKeys::controlShiftV()},
      {"xfce4-terminal", "Xfce4-terminal", PasteKeys::controlShiftV()},
      {"Alacritty", "Alacritty", PasteKeys::controlShiftV()},
      {"kitty", "kitty", PasteKeys::controlShiftV()},
      {"tilix", "Tilix", PasteKeys::controlShiftV()},
      {"terminator", "Terminator", PasteKeys::controlShiftV()},
      {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteKeys::controlShiftV()},
      {"foot", "foot", PasteKeys::controlShiftV()},
      {"", "footclient", PasteKeys::controlShiftV()},
      {"gedit", "Gedit", PasteKeys::controlV()},
      {"tk", "Tk", PasteKeys::controlV()},
      {"xtermish", "Editor", PasteKeys::controlV()},
      {"", "", PasteKeys::controlV()},
  };
  for (const auto& w : windows)
    EXPECT_EQ(PasteKeys::forWindowClass(w.instance, w.className), w.keys)
        << w.instance << " / " << w.className;
  EXPECT_EQ(PasteKeys::controlV().label(), "Ctrl+V");
  EXPECT_EQ(PasteKeys::controlShiftV().label(), "Ctrl+Shift+V");
  EXPECT_EQ(PasteKeys::shiftInsert().label(), "Shift+Insert");
}

}  // namespace
}  // namespace quedra
