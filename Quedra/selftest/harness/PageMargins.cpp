/*
 * Measures how a page sits horizontally in its window and throws at the first rule it breaks. The
 * detail column and the page's scroll view come from the widget tree; the view is then matched by
 * position to its accessible element, whose descendants supply the content frames. The outermost
 * of those give the left margin and the gap before the scroll bar. The first passing call stores
 * its margin in shared_ and later calls on the same object are compared with it, so call order
 * decides which page sets the standard.
 */
#include "Quedra/selftest/harness/PageMargins.hpp"

#include <QAbstractScrollArea>
#include <QAccessibleInterface>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QWidget>
#include <cmath>
#include <vector>

#include "Quedra/selftest/harness/AccessibleWalk.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/ui/SettingsView.hpp"

namespace quedra::selftest {
namespace {

struct Content {
  Rect frame;
  std::string role;
  std::optional<std::string> label;
};

// Widget and accessible frames are compared with each other, so local rectangles are first moved
// to screen coordinates.
Rect globalRect(const QWidget* widget, const QRect& local) {
  const QPoint origin = widget->mapToGlobal(local.topLeft());
  return {static_cast<double>(origin.x()), static_cast<double>(origin.y()),
          static_cast<double>(local.width()), static_cast<double>(local.height())};
}

bool overlayScrollBars(const QWidget* widget) {
  return widget->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, widget) != 0;
}

// The page's own scroll view: of the outermost scroll views below the detail column, the
// largest (the first of equals).
QAbstractScrollArea* pageScrollView(QWidget* detail) {
  const auto all = detail->findChildren<QAbstractScrollArea*>();
  QAbstractScrollArea* chosen = nullptr;
  // Starting below zero lets even a view of zero area be chosen.
  double chosenArea = -1;
  for (auto* candidate : all) {
    // A list inside the page's scroll view counts as nested and is passed over, even when it is
    // the larger one or its outer view is hidden.
    bool nested = false;
    for (auto* other : all)
      if (other != candidate && other->isAncestorOf(candidate)) nested = true;
    if (nested || !candidate->isVisibleTo(detail)) continue;
    const double area = static_cast<double>(candidate->width()) * candidate->height();
    if (area > chosenArea) {
      chosen = candidate;
      chosenArea = area;
    }
  }
  return chosen;
}

// Everything an assistive client reads inside the page's scroll area, scroll bars left
// out. Plain layout containers draw nothing of their own, so only their children count.
void collectContent(QAccessibleInterface* element, int depth, std::vector<Content>& into) {
  if (depth >= kWalkDepth || !element) return;
  for (int i = 0; i < element->childCount(); ++i) {
    QAccessibleInterface* child = element->child(i);
    if (!isShowing(child)) continue;
    const std::string role = elementRole(child).value_or("?");
    if (role == kRoleScrollBar) continue;
    const auto frame = elementFrame(child);
    // Elements under one pixel wide or high are not recorded, but their children are still
    // visited.
    if (frame && frame->width >= 1 && frame->height >= 1 && role != "filler" && role != "panel")
      into.push_back({*frame, role, elementLabel(child)});
    collectContent(child, depth + 1, into);
  }
}

}  // namespace

void PageMargins::check(QWidget* window, const std::string& pageName, const std::string& title) {
  auto* split = window->findChild<QSplitter*>(SettingsView::kSidebarSplitName);
  QWidget* detail = split && split->count() > 0 ? split->widget(split->count() - 1) : nullptr;
  expect(detail != nullptr, "The " + pageName + " margin check needs the window's detail column");
  QAbstractScrollArea* scroll = pageScrollView(detail);
  expect(scroll != nullptr, "The " + pageName + " page must scroll inside the detail column");
  const Rect detailRect = globalRect(detail, detail->rect());
  const Rect scrollRect = globalRect(scroll, scroll->rect());
  // The edge below is worked out from the scroll view's own style, so that style must agree with
  // the window's.
  expect(overlayScrollBars(scroll) == overlayScrollBars(window),
         "The " + pageName + " scroll view must use the system's scroll-bar style that PageFrame pads for");

  // The edge is where content has to stop. A visible bar gives its left side. An overlay bar that
  // is not showing still has its width reserved: a view ending at 1000 with an extent of 14 gives
  // 986. Otherwise the viewport's right side counts.
  double edge;
  std::string source;
  const QScrollBar* bar = scroll->verticalScrollBar();
  if (bar && bar->isVisible() && bar->width() >= 1 && bar->height() >= 1) {
    edge = globalRect(bar, bar->rect()).minX();
    source = std::string("live ") + (overlayScrollBars(scroll) ? "overlay" : "legacy") + " scroller";
  } else if (overlayScrollBars(scroll)) {
    edge = scrollRect.maxX() - scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    source = "documented overlay width";
  } else {
    edge = globalRect(scroll->viewport(), scroll->viewport()->rect()).maxX();
    source = "legacy clip-view edge";
  }

  const auto frames = walkWindow(window, pageName);
  // Points into frames, which must therefore outlive it and stay unchanged. Only left side and
  // width are matched, each to within a pixel.
  const ElementFrame* area = nullptr;
  for (const auto& record : frames) {
    if (record.role == kRoleScrollArea && std::abs(record.frame.minX() - scrollRect.minX()) < 1 &&
        std::abs(record.frame.width - scrollRect.width) < 1) {
      area = &record;
      break;
    }
  }
  expect(area != nullptr, "The " + pageName + " page's scroll view must be exposed to accessibility at " +
                              rectText(scrollRect));
  std::vector<Content> content;
  collectContent(area->element, 0, content);

  bool titled = false;
  std::vector<std::string> labels;
  for (const auto& entry : content) {
    titled = titled || (entry.role == kRoleStaticText && entry.label == title);
    if (entry.label && labels.size() < 8) labels.push_back(*entry.label);
  }
  expect(titled, "The " + pageName + " page must show its '" + title + "' title, got " + listText(labels));

  // The title check above has passed, so content holds at least one entry and front() is valid.
  const Content* leftmost = &content.front();
  const Content* rightmost = &content.front();
  for (const auto& entry : content) {
    if (entry.frame.minX() < leftmost->frame.minX()) leftmost = &entry;
    if (entry.frame.maxX() > rightmost->frame.maxX()) rightmost = &entry;
  }
  // With the column at 200, the leftmost element at 224, the edge at 986 and the rightmost element
  // ending at 960, the margin is 24 and the gap 26, which passes because it is at least 23.5.
  const double margin = leftmost->frame.minX() - detailRect.minX();
  const double gap = edge - rightmost->frame.maxX();
  expect(gap >= margin - 0.5,
         "The " + pageName + " content must clear the scroll bar by at least the left margin " +
             numberText(margin) + " pt (" + source + "), got " + numberText(gap) + " pt to " +
             rightmost->role + " '" + rightmost->label.value_or("-") + "' at " + rectText(rightmost->frame));
  if (!shared_) {
    shared_ = Shared{pageName, margin};
    return;
  }
  expect(std::abs(margin - shared_->margin) < 0.5,
         "The " + pageName + " page must start at the shared left margin " + numberText(shared_->margin) +
             " pt (" + shared_->pageName + "), got " + numberText(margin) + " pt at " + leftmost->role +
             " '" + leftmost->label.value_or("-") + "'");
}

}  // namespace quedra::selftest
