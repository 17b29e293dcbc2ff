// How every page of the main window is framed horizontally: it scrolls inside one scroll
// view of the window's detail column, visible to accessibility, shows its title there,
// starts its content at one left margin shared by every page at every window width, and
// keeps at least that margin free before the scroll bar. The first page measured sets the
// shared margin; every later one is held to it. Main thread only.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace quedra::selftest {

class PageMargins {
 public:
  // Throws SelfTestFailure at the first rule `window`'s page breaks; the shared margin is
  // set only by a passing first call.
  void check(QWidget* window, const std::string& pageName, const std::string& title);

 private:
  struct Shared {
    std::string pageName;
    double margin;
  };
  std::optional<Shared> shared_;
};

}  // namespace quedra::selftest
