// Which focused element counts as a text input a paste may go to.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Quedra/delivery/PasteTarget.hpp"

namespace quedra {
namespace {

using platform::desktop::AccessibleDescription;
using platform::desktop::FocusedElement;

struct Eligibility {
  std::optional<std::string> role, subrole, roleDescription;
  bool caret;
  bool eligible;
};

TEST(PasteTargetTest, InputEligibilityFollowsTheRoleRulesInOrder) {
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

TEST(PasteTargetTest, AFocusedWindowWithoutAReportedElementCountsAsAnInput) {
  const AccessibleDescription field{"AXTextField", std::nullopt, "text", true};
  const AccessibleDescription button{"AXButton", std::nullopt, "push button", false};
  using Lookup = FocusedElement::Lookup;
  EXPECT_TRUE(PasteTarget::make(7, 1, {Lookup::noValue, std::nullopt, true}).isEligible);
  EXPECT_FALSE(PasteTarget::make(7, 1, {Lookup::noValue, std::nullopt, false}).isEligible);
  EXPECT_TRUE(PasteTarget::make(7, 1, {Lookup::found, field, true}).isEligible);
  EXPECT_FALSE(PasteTarget::make(7, 1, {Lookup::found, field, false}).isEligible) << "no focused window";
  EXPECT_FALSE(PasteTarget::make(7, 1, {Lookup::found, button, true}).isEligible);
  EXPECT_FALSE(PasteTarget::make(7, 1, {Lookup::failed, std::nullopt, true}).isEligible);
  const auto target = PasteTarget::make(7, 99, {Lookup::found, field, true});
  EXPECT_EQ(target.pid, 7);
  EXPECT_EQ(target.window, 99u);
  EXPECT_EQ(target.element, field);
}

}  // namespace
}  // namespace quedra
