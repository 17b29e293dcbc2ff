// A menu as a toolkit-neutral model: titled items with actions, key equivalents, enabled,
// hidden and check-mark flags, tags and submenus. The user interface renders it into real
// menus and calls `willOpen` just before showing it; tests and the self-test inspect it
// directly. Thread-compatible (main thread only).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quedra {

class Menu;

// Key-equivalent modifier masks, stored as the menus define them; the rendering maps
// Command to Ctrl, Option to Alt and Control to Meta.
namespace key_modifiers {
inline constexpr std::uint32_t kCommand = 1u << 20;
inline constexpr std::uint32_t kOption = 1u << 19;
inline constexpr std::uint32_t kControl = 1u << 18;
inline constexpr std::uint32_t kShift = 1u << 17;
}  // namespace key_modifiers

struct MenuItem {
  using Handler = std::function<void(MenuItem&)>;

  std::string title;
  // The action's name ("toggle", "copy:"); empty for an item without action. Items are
  // found by it.
  std::string action;
  // The target's handling of the action; absent sends the action to whatever has the
  // keyboard focus (the responder chain).
  Handler handler;
  std::string keyEquivalent;
  std::optional<std::uint32_t> modifiers;
  bool enabled = true;
  bool hidden = false;
  bool checked = false;
  int tag = 0;
  bool separator = false;
  std::shared_ptr<Menu> submenu;
  std::any representedObject;

  static std::shared_ptr<MenuItem> makeSeparator();
  // Runs the handler when there is one and the item is enabled.
  void perform();
};

class Menu {
 public:
  explicit Menu(std::string title = {}) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  // With automatic enabling off, each item's enabled flag is exactly what was set.
  bool autoenablesItems = true;
  // Called by `willOpen`, just before the menu is shown (the menu's delegate).
  std::function<void(Menu&)> needsUpdate;

  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  void add(std::shared_ptr<MenuItem> item);
  void insert(std::shared_ptr<MenuItem> item, std::size_t index);
  void removeAll();
  // Attaches `menu` as the submenu of `item` and records this menu as its supermenu.
  void attachSubmenu(MenuItem& item, std::shared_ptr<Menu> menu);
  Menu* supermenu() const { return supermenu_; }

  // The first item with this action or tag, or nullptr.
  MenuItem* item(const std::string& action) const;
  MenuItem* itemWithTag(int tag) const;
  // The first item with this title, or nullptr.
  MenuItem* itemTitled(const std::string& title) const;
  std::optional<std::size_t> indexOf(const MenuItem* item) const;

  // Runs `needsUpdate`, if any.
  void willOpen();

 private:
  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  Menu* supermenu_ = nullptr;
};

}  // namespace quedra
