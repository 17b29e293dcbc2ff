// The main window's pages and the observable current page.
#pragma once

#include <array>
#include <string_view>

#include "Quedra/runtime/Observable.hpp"

namespace quedra {

enum class WindowPage { home, models, history, stats, vocabulary, settings };

// The sidebar's order.
inline constexpr std::array<WindowPage, 6> kSidebarPages{WindowPage::home,       WindowPage::history,
                                                         WindowPage::stats,      WindowPage::models,
                                                         WindowPage::vocabulary, WindowPage::settings};

// The page's title in the sidebar: "Home", "History", "Stats", "Models", "Vocabulary", "Settings".
std::string_view pageTitle(WindowPage page);

// Observable holder of the current page; home when created. Main thread only.
class NavigationStore {
 public:
  Observable<WindowPage> page{WindowPage::home};
};

}  // namespace quedra
