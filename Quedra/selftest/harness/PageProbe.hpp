// A page of the main window probed at the window's minimum size, as an assistive client
// sees it: the window, sent to 100 by 100 outside every display, must come back at its
// 640 by 520 content minimum; the chosen page must be the one shown (a marker text, none of
// the texts it must not show); every sidebar row and input prompt must show whole; no
// element may lie outside the window (content in a scroll area may run past it
// vertically); and the page's margins must hold at the minimum and at a 1000-wide window.
// Pictures of the page are written first when QUEDRA_LAYOUT_EVIDENCE_DIR is set. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "Quedra/selftest/harness/AccessibleWalk.hpp"
#include "Quedra/selftest/harness/PageMargins.hpp"

namespace quedra {
class Controller;
class PresentedWindow;
}  // namespace quedra

namespace quedra::selftest {

struct PageProbeRequest {
  std::string pageName;  // names the variant in messages and evidence files
  std::string marker;    // a text only the chosen page shows
  std::string title;     // the page's heading
  std::vector<std::string> absent;
  bool sidebarVisible = true;
};

class PageProbe {
 public:
  // The sidebar's rows, in order.
  static const std::vector<std::string>& sidebarRows();

  // Probes the page `controller`'s main window shows and leaves the window at its minimum
  // frame outside every display. Throws SelfTestFailure at the first broken rule (the
  // window then keeps the frame that step left), the file system's error when evidence
  // cannot be written.
  void checkLayout(Controller& controller, const PageProbeRequest& request);

  // The main window's elements as they are, without moving the window. Throws
  // SelfTestFailure when the controller has no main window.
  static std::vector<ElementFrame> collectPage(Controller& controller, const std::string& pageName);

  // The controller's main window; nullptr when it has none.
  static PresentedWindow* mainWindow(Controller& controller);

 private:
  PageMargins margins_;
};

}  // namespace quedra::selftest
