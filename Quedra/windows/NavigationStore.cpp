/*
 * Gives each page its fixed title, as a view of a string literal that stays valid for the whole
 * run.
 */
#include "Quedra/windows/NavigationStore.hpp"

namespace quedra {

std::string_view pageTitle(WindowPage page) {
  switch (page) {
    case WindowPage::home:
      return "Home";
    case WindowPage::models:
      return "Models";
    case WindowPage::history:
      return "History";
    case WindowPage::stats:
      return "Stats";
    case WindowPage::vocabulary:
      return "Vocabulary";
    case WindowPage::settings:
      return "Settings";
  }
  // Only a value outside the enumerators gets here.
  return {};
}

}  // namespace quedra
