#include "platform/desktop/FocusedElement.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace platform::desktop {
namespace {

// Elements visited at most while looking for the focused one in an application that does
// not answer collection queries: enough for a window of ordinary size.
constexpr int kSearchLimit = 3000;

struct Unref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;
using StateSet = std::unique_ptr<AtspiStateSet, Unref>;

bool has(AtspiAccessible* element, AtspiStateType state) {
  StateSet states(atspi_accessible_get_state_set(element));
  return states && atspi_state_set_contains(states.get(), state);
}

// Set when a call to the application fails (most often: it did not answer in time), so
// that an unanswered lookup is not mistaken for one without a focused element.
thread_local bool callFailed = false;

bool failed(GError* error) {
  if (!error) return false;
  g_error_free(error);
  callFailed = true;
  return true;
}

// A call that is not answered in time may come back as -1 without an error.
int childCount(AtspiAccessible* element) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(element, &error);
  if (failed(error)) return 0;
  if (count < 0) callFailed = true;
  return std::max(count, 0);
}

Accessible childAt(AtspiAccessible* element, int index) {
  GError* error = nullptr;
  Accessible child(atspi_accessible_get_child_at_index(element, index, &error));
  failed(error);
  return child;
}

// The accessibility library ends the process when it cannot reach the bus; asking for the
// bus first answers without that. Once connected it stays connected.
bool connected() {
  static bool ready = false;
  if (ready) return true;
  if (!atspi_get_a11y_bus()) return false;
  atspi_init();
  ready = true;
  return true;
}

Accessible applicationOf(pid_t pid) {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  for (int i = 0, count = childCount(desktop.get()); i < count; ++i) {
    Accessible application = childAt(desktop.get(), i);
    if (!application) continue;
    // An application whose process id did not come in time may be the one asked for: the
    // lookup has failed, rather than found the process off the bus.
    GError* error = nullptr;
    const guint id = atspi_accessible_get_process_id(application.get(), &error);
    if (!failed(error) && id == static_cast<guint>(pid)) return application;
  }
  return nullptr;
}

Accessible activeWindow(AtspiAccessible* application) {
  for (int i = 0, count = childCount(application); i < count; ++i) {
    Accessible window = childAt(application, i);
    if (window && has(window.get(), ATSPI_STATE_ACTIVE)) return window;
  }
  return nullptr;
}

Accessible focusedByCollection(AtspiAccessible* root) {
  AtspiCollection* collection = atspi_accessible_get_collection_iface(root);
  if (!collection) return nullptr;
  StateSet wanted(atspi_state_set_new(nullptr));
  atspi_state_set_add(wanted.get(), ATSPI_STATE_FOCUSED);
  std::unique_ptr<AtspiMatchRule, Unref> rule(atspi_match_rule_new(
      wanted.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
      ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
  GError* error = nullptr;
  GArray* matches = atspi_collection_get_matches(collection, rule.get(),
                                                 ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  g_object_unref(collection);
  Accessible found;
  // Applications without collection support answer with an error; the search follows.
  if (error) g_error_free(error);
  if (matches) {
    if (matches->len > 0) found.reset(g_array_index(matches, AtspiAccessible*, 0));
    for (guint i = 1; i < matches->len; ++i) g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    g_array_free(matches, TRUE);
  }
  return found;
}

// Depth first through the showing part of the tree.
Accessible focusedBySearch(AtspiAccessible* root, int& budget) {
  if (--budget < 0) return nullptr;
  if (has(root, ATSPI_STATE_FOCUSED)) return Accessible(static_cast<AtspiAccessible*>(g_object_ref(root)));
  for (int i = 0, count = childCount(root); i < count && budget > 0; ++i) {
    Accessible child = childAt(root, i);
    if (!child || !has(child.get(), ATSPI_STATE_SHOWING)) continue;
    if (Accessible found = focusedBySearch(child.get(), budget)) return found;
  }
  return nullptr;
}

// Characters read before the caret: enough to see how the text there ends.
constexpr int kCharactersBeforeCaret = 8;

// Where a paste would go: the start of the first selection, or the caret.
std::optional<std::string> textBeforeCaret(AtspiText* text) {
  GError* error = nullptr;
  int insertion = atspi_text_get_caret_offset(text, &error);
  if (failed(error) || insertion < 0) return std::nullopt;
  if (atspi_text_get_n_selections(text, nullptr) > 0) {
    if (AtspiRange* range = atspi_text_get_selection(text, 0, nullptr)) {
      if (range->start_offset >= 0) insertion = std::min(range->start_offset, range->end_offset);
      g_free(range);
    }
  }
  if (insertion == 0) return std::string();
  gchar* before =
      atspi_text_get_text(text, std::max(0, insertion - kCharactersBeforeCaret), insertion, &error);
  if (failed(error) || !before) return std::nullopt;
  std::string result = before;
  g_free(before);
  return result;
}

AccessibleDescription describe(AtspiAccessible* element) {
  AccessibleDescription description;
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(element, &error);
  if (error) {
    g_error_free(error);
  } else if (gchar* name = atspi_role_get_name(role)) {
    description.role =
        accessibilityRole(name, has(element, ATSPI_STATE_EDITABLE), has(element, ATSPI_STATE_SINGLE_LINE));
    g_free(name);
  }
  if (gchar* localized = atspi_accessible_get_localized_role_name(element, nullptr)) {
    description.roleDescription = localized;
    g_free(localized);
  }
  if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
    description.hasInsertionOrSelection =
        atspi_text_get_caret_offset(text, nullptr) >= 0 || atspi_text_get_n_selections(text, nullptr) > 0;
    description.textBeforeCaret = textBeforeCaret(text);
    g_object_unref(text);
  }
  return description;
}

}  // namespace

FocusedElement focusedElementOfProcess(pid_t pid, double timeoutSeconds) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  FocusedElement result;
  result.lookup = FocusedElement::Lookup::notOnBus;
  if (!connected()) return result;
  const int milliseconds = static_cast<int>(timeoutSeconds * 1000);
  atspi_set_timeout(milliseconds, milliseconds);
  callFailed = false;
  Accessible application = applicationOf(pid);
  if (!application) {
    if (callFailed) result.lookup = FocusedElement::Lookup::failed;
    return result;
  }
  // Without a running event loop of its own the library would keep answering from a cache
  // that the application's focus events no longer update.
  atspi_accessible_clear_cache(application.get());
  Accessible window = activeWindow(application.get());
  result.hasFocusedWindow = window != nullptr;
  AtspiAccessible* root = window ? window.get() : application.get();
  Accessible focused = focusedByCollection(root);
  if (!focused) {
    int budget = kSearchLimit;
    focused = focusedBySearch(root, budget);
  }
  if (!focused) {
    result.lookup = callFailed ? FocusedElement::Lookup::failed : FocusedElement::Lookup::noValue;
    return result;
  }
  result.lookup = FocusedElement::Lookup::found;
  result.element = describe(focused.get());
  return result;
}

std::string accessibilityRole(std::string_view name, bool editable, bool singleLine) {
  if (name == "combo box") return editable ? "AXComboBox" : "AXPopUpButton";
  if (name == "text") return singleLine ? "AXTextField" : "AXTextArea";
  static const std::map<std::string_view, std::string_view> kRoles{
      {"label", "AXStaticText"},
      {"static", "AXStaticText"},
      {"push button", "AXButton"},
      {"toggle button", "AXButton"},
      {"radio button", "AXRadioButton"},
      {"check box", "AXCheckBox"},
      {"slider", "AXSlider"},
      {"page tab list", "AXTabGroup"},
      {"page tab", "AXTab"},
      {"menu", "AXMenu"},
      {"popup menu", "AXMenu"},
      {"menu bar", "AXMenuBar"},
      {"menu item", "AXMenuItem"},
      {"check menu item", "AXMenuItem"},
      {"radio menu item", "AXMenuItem"},
      {"tearoff menu item", "AXMenuItem"},
      {"scroll bar", "AXScrollBar"},
      {"image", "AXImage"},
      {"icon", "AXImage"},
      {"progress bar", "AXProgressIndicator"},
      {"tool bar", "AXToolbar"},
      {"color chooser", "AXColorWell"},
      {"dialog", "AXDialog"},
      {"alert", "AXDialog"},
      {"file chooser", "AXDialog"},
      {"desktop frame", "AXDesktop"},
      {"desktop icon", "AXDesktop"},
      {"table", "AXTable"},
      {"tree table", "AXTable"},
      {"tree", "AXOutline"},
      {"list", "AXList"},
      {"list box", "AXList"},
      {"split pane", "AXSplitter"},
      {"separator", "AXSplitter"},
      {"frame", "AXWindow"},
      {"window", "AXWindow"},
      {"application", "AXApplication"},
      {"entry", "AXTextField"},
      {"password text", "AXTextField"},
      {"editbar", "AXTextField"},
      {"document text", "AXTextArea"},
      {"document web", "AXWebArea"},
      {"document frame", "AXWebArea"},
      {"panel", "AXGroup"},
      {"filler", "AXGroup"},
      {"section", "AXGroup"},
      {"grouping", "AXGroup"},
  };
  const auto found = kRoles.find(name);
  return std::string(found != kRoles.end() ? found->second : name);
}

}  // namespace platform::desktop
