/*
 * Keeps a menu's items in order and finds them by a linear scan, so with duplicates the earliest
 * wins. The pointers that lookups return are borrowed and last while some owner keeps the item.
 */
#include "Quedra/menus/Menu.hpp"

#include <algorithm>

namespace quedra {

std::shared_ptr<MenuItem> MenuItem::makeSeparator() {
  auto item = std::make_shared<MenuItem>();
  item->separator = true;
  return item;
}

void MenuItem::perform() {
  if (handler && enabled) handler(*this);
}

void Menu::add(std::shared_ptr<MenuItem> item) { items_.push_back(std::move(item)); }

void Menu::insert(std::shared_ptr<MenuItem> item, std::size_t index) {
  // An index past the end appends: 9 in a menu of 3 items becomes 3.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(item));
}

void Menu::removeAll() { items_.clear(); }

void Menu::attachSubmenu(MenuItem& item, std::shared_ptr<Menu> menu) {
  // Must precede the move below, which leaves `menu` empty.
  menu->supermenu_ = this;
  item.submenu = std::move(menu);
}

MenuItem* Menu::item(const std::string& action) const {
  // Separators have an empty action, so an empty name must match nothing.
  for (const auto& item : items_)
    if (!action.empty() && item->action == action) return item.get();
  return nullptr;
}

MenuItem* Menu::itemWithTag(int tag) const {
  // Tags default to 0, so looking for 0 can return an untagged item or a separator.
  for (const auto& item : items_)
    if (item->tag == tag) return item.get();
  return nullptr;
}

MenuItem* Menu::itemTitled(const std::string& title) const {
  for (const auto& item : items_)
    if (item->title == title) return item.get();
  return nullptr;
}

std::optional<std::size_t> Menu::indexOf(const MenuItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return i;
  return std::nullopt;
}

void Menu::willOpen() {
  if (needsUpdate) needsUpdate(*this);
}

}  // namespace quedra
