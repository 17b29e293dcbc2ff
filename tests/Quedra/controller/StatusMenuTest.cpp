// The status item's image and title in each phase.
#include <gtest/gtest.h>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;
using StatusMenuTest = testing::ControllerFixture;

// The phase is set directly, with no dictation behind it, and the item is read right after each
// set, so the menu must follow within that call. Of the three phases only recording changes the
// image and only transcribing has a title.
TEST_F(StatusMenuTest, StatusItemShowsThePhase) {
  auto controller = startedController();
  auto& item = *ui->statusItem;
  EXPECT_EQ(item.image, StatusImage::idle);
  EXPECT_EQ(item.title, "");
  controller->phase.set(Phase::recording);
  EXPECT_EQ(item.image, StatusImage::listening);
  EXPECT_EQ(item.title, "");
  controller->phase.set(Phase::transcribing);
  EXPECT_EQ(item.image, StatusImage::idle);
  EXPECT_EQ(item.title, " \u2026");
  controller->phase.set(Phase::idle);
  EXPECT_EQ(item.title, "");
}

}  // namespace
}  // namespace quedra
