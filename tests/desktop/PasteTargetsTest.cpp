// Delivery into windows that are not on the accessibility bus, as most X11 applications
// are: a plain text field and terminals, each pasting with its own keys from the
// clipboard or the primary selection.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <regex>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "platform/desktop/FocusedElement.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "tests/desktop/DesktopSession.hpp"

namespace quedra {
namespace {

using namespace std::chrono_literals;
using desktop_testing::PlainTextWindow;
using desktop_testing::spinUntil;
using desktop_testing::TestWindow;

class PasteTargetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testing_support::TemporaryDirectory home;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    desktop_testing::ensureApplication();
  }

  // Delivers `text` as a finished dictation would, with the desktop's own dependencies.
  std::optional<PasteTarget::Outcome> deliver(const std::string& text) {
    bool finished = false;
    std::optional<PasteTarget::Outcome> outcome;
    Controller::DeliveryRequest request;
    request.text = text;
    request.start = controller->services().clock->now();
    request.dependencies = dependencies;
    request.task = std::make_shared<CancellableTask>();
    request.done = [&](std::optional<PasteTarget::Outcome> result) {
      outcome = result;
      finished = true;
    };
    controller->delivery().deliver(std::move(request));
    EXPECT_TRUE(spinUntil([&] { return finished; }));
    return outcome;
  }

  // The desktop's own, made once as the application makes them: the focus watched between
  // pastes belongs to them.
  DeliveryDependencies dependencies = DeliveryDependencies::production();
  std::unique_ptr<Controller> controller = std::make_unique<Controller>(
      std::make_shared<InMemoryHistoryStorage>(), std::make_shared<InMemoryStatsStorage>(), nullptr);
};

TEST_F(PasteTargetsTest, WindowsOffTheAccessibilityBusReceiveThePasteKeysOfTheirKind) {
  const struct {
    const char* instance;
    const char* className;
    const char* keyReceived;  // as the window saw it
    const char* keysNamed;    // in the status
  } windows[] = {
      {"plainedit", "Plainedit", "Ctrl+v", "Ctrl+V"},
      {"xterm", "XTerm", "Shift+Insert", "Shift+Insert"},
      {"kitty", "kitty", "Ctrl+Shift+v", "Ctrl+Shift+V"},
  };
  int round = 0;
  for (const auto& w : windows) {
    SCOPED_TRACE(w.className);
    PlainTextWindow window(w.instance, w.className);
    EXPECT_EQ(platform::desktop::focusedElementOfProcess(window.pid(), 0.5).lookup,
              platform::desktop::FocusedElement::Lookup::notOnBus);
    const std::string text = "dictated line " + std::to_string(++round);
    EXPECT_EQ(deliver(text), PasteTarget::Outcome::sent) << controller->status();
    EXPECT_TRUE(spinUntil([&] { return window.text() == text; }))
        << "pasted: " << window.text() << ", status: " << controller->status();
    EXPECT_EQ(window.keys(), std::vector<std::string>{w.keyReceived});
    EXPECT_TRUE(std::regex_match(
        controller->status(),
        std::regex("Paste sent to .+ \u00B7 " + std::regex_replace(w.keysNamed, std::regex("\\+"), "\\+") +
                   " \u00B7 [0-9]+\\.[0-9]s")))
        << controller->status();
    // Shift+Insert and the middle button paste the primary selection.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
  }
}

// Dictations one after another into one field: a field on the accessibility bus shows
// what precedes its caret, so each transcript after a word starts with a space, none after
// an opening bracket. A window off the bus shows nothing: there the last paste stands in for
// its text as long as the keyboard focus has not left the window.
TEST_F(PasteTargetsTest, BackToBackDictationsIntoOneFieldAreSpacedWhereItsTextCanBeRead) {
  {
    TestWindow window(TestWindow::Focus::field);
    for (const auto& [text, field] : {std::pair{"done.", "done."}, std::pair{"Next (", "done. Next ("},
                                      std::pair{"then", "done. Next (then"}}) {
      EXPECT_EQ(deliver(text), PasteTarget::Outcome::sent) << controller->status();
      EXPECT_TRUE(spinUntil([&] { return window.fieldText() == field; }))
          << "field: " << window.fieldText() << ", status: " << controller->status();
    }
    const auto focus = platform::desktop::focusedElementOfProcess(window.pid(), 5);
    ASSERT_TRUE(focus.element);
    EXPECT_EQ(focus.element->textBeforeCaret, std::optional<std::string>("xt (then"))
        << "its last characters";
  }
  PlainTextWindow window("plainedit", "Plainedit");
  const auto plain = platform::desktop::frontmostWindow();
  ASSERT_TRUE(plain);
  const auto dictate = [&](const std::string& text, const std::string& pasted) {
    EXPECT_EQ(deliver(text), PasteTarget::Outcome::sent) << controller->status();
    EXPECT_TRUE(spinUntil([&] { return window.text() == pasted; })) << "pasted: " << window.text();
  };
  dictate("done.", "done.");
  dictate("Next", "done. Next");
  // The keyboard goes elsewhere and comes back: what the field holds now is unknown.
  xcb_connection_t* x11 = xcb_connect(nullptr, nullptr);
  desktop_testing::focusWindow(xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root);
  xcb_disconnect(x11);
  desktop_testing::focusWindow(plain->window);
  ASSERT_TRUE(spinUntil([&] {
    const auto front = platform::desktop::frontmostWindow();
    return front && front->window == plain->window && front->hasInputFocus;
  }));
  dictate("again", "done. Nextagain");
}

}  // namespace
}  // namespace quedra
