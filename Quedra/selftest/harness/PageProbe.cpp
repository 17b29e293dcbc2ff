/*
 * Sizes the main window outside every display and checks what the accessibility walk and the
 * widgets report there. checkLayout asks for a frame smaller than the minimum, confirms that the
 * minimum won, and runs the text, sidebar and bounds checks on a single walk. Elements out of
 * bounds are gathered before the pictures are written but reported after them, so a page that
 * fails this way still leaves its evidence. The margins are then measured at two widths through
 * the same margins_, so pages meant to share a margin must be probed with one PageProbe.
 */
#include "Quedra/selftest/harness/PageProbe.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cmath>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/selftest/harness/LayoutEvidence.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/ui/PresentedWindow.hpp"
#include "Quedra/ui/SettingsView.hpp"

namespace quedra::selftest {
namespace {

namespace layout = window_layout;

std::vector<Rect> screenFrames() {
  std::vector<Rect> frames;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    frames.push_back({static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
                      static_cast<double>(g.height())});
  }
  return frames;
}

Size sizeOf(const Rect& rect) { return {rect.width, rect.height}; }

// The window's frame around a content area of `content`.
Size frameForContent(PresentedWindow& window, Size content) {
  // Whatever the frame has beyond the central widget is added to the wanted content. A 660 by 580
  // frame around a 640 by 520 central widget turns a content of 1000 by 720 into a frame of 1020
  // by 780.
  const QRect frame = window.frameGeometry();
  const QWidget* central = window.centralWidget();
  return {content.width + frame.width() - central->width(),
          content.height + frame.height() - central->height()};
}

// Sizes are frames: what a window manager's decorations add is left out of the resize.
void setFrame(PresentedWindow& window, Point origin, Size size) {
  // resize() takes the size without decorations, while move() places the frame. With a title bar
  // 30 high, a frame height of 780 is requested as 750.
  const QSize decorations = window.frameGeometry().size() - window.geometry().size();
  window.move(static_cast<int>(origin.x), static_cast<int>(origin.y));
  window.resize(static_cast<int>(size.width) - decorations.width(),
                static_cast<int>(size.height) - decorations.height());
  // The window system may answer later, so callers may measure only after this has handled its
  // replies.
  pump();
}

bool containsText(const std::vector<ElementFrame>& frames, const std::string& text) {
  for (const auto& record : frames)
    if (record.label.value_or("").find(text) != std::string::npos) return true;
  return false;
}

void checkSidebarRows(const std::vector<ElementFrame>& frames, PresentedWindow& window,
                      const std::string& pageName) {
  const QListWidget* sidebar = window.settingsView()->sidebar();
  const QFontMetricsF metrics(sidebar->font());
  const double lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
  for (const auto& row : PageProbe::sidebarRows()) {
    const ElementFrame* found = nullptr;
    for (const auto& record : frames) {
      // The label must match exactly and the role must be a list item, so a page heading with the
      // same word does not pass for the row.
      if (record.role == kRoleListItem && record.label == row) {
        found = &record;
        break;
      }
    }
    expect(found != nullptr, "The " + pageName + " sidebar must show its '" + row + "' row");
    // A row shows whole when the list leaves room for its text beside its symbol.
    const double needed =
        metrics.horizontalAdvance(QString::fromStdString(row)) + sidebar->iconSize().width();
    // Either test is enough. A row higher than one and a half lines is taken to have wrapped: at a
    // line height of 17, a height of 26 passes. Otherwise the width decides: a need of 90.4 is met
    // from 89.5 on.
    expect(found->frame.height > 1.5 * lineHeight || found->frame.width >= std::floor(needed) - 0.5,
           "The " + pageName + " sidebar row: '" + row + "' must show whole, needs " + numberText(needed) +
               " pt, has " + numberText(found->frame.width) + " pt");
  }
}

std::vector<std::string> offenders(const std::vector<ElementFrame>& frames, const Rect& window,
                                   double contentTop) {
  std::vector<std::string> found;
  for (size_t i = 1; i < frames.size(); ++i) {
    const auto& [element, f, inScrollArea, role, label] = frames[i];
    const bool outH = f.minX() < window.minX() - 0.5 || f.maxX() > window.maxX() + 0.5;
    const bool outV = f.minY() < window.minY() - 0.5 || f.maxY() > window.maxY() + 0.5;
    // An outermost scroll area must fit in both directions and may not start above the content
    // area.
    if (role == kRoleScrollArea && !inScrollArea) {
      if (outH || outV || f.minY() < contentTop - 0.5)
        found.push_back("scroll area at " + rectText(f) + ", content top " + numberText(contentTop));
    } else if (role == kRoleScrollBar && inScrollArea) {
      // Bars inside a scroll area get 4 pixels of slack sideways and no vertical check.
      if (f.minX() < window.minX() - 4 || f.maxX() > window.maxX() + 4)
        found.push_back(role + " at " + rectText(f) + ", window " + rectText(window));
    } else if (outH || (outV && !inScrollArea)) {
      // Anything else must fit sideways; the vertical rule is dropped inside a scroll area, where
      // content may be scrolled out of view.
      found.push_back(role + " at " + rectText(f) + ", window " + rectText(window));
    }
  }
  return found;
}

// Walks the widget tree rather than the accessible one, so fields with a prompt are measured and
// counted whether or not they are showing. The count adds up across the recursion through the
// reference; separate windows below the view are left out.
void checkPrompts(QWidget* view, int& count, const std::string& pageName) {
  if (auto* field = qobject_cast<QLineEdit*>(view); field && !field->placeholderText().isEmpty()) {
    ++count;
    const std::string prompt = field->placeholderText().toStdString();
    const QFontMetricsF metrics(field->font());
    const double needed = metrics.horizontalAdvance(field->placeholderText());
    QStyleOptionFrame option;
    option.initFrom(field);
    // The style's contents rectangle leaves out the field's frame, and the text margins come off
    // it as well.
    const QRect text = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    const double available = text.width() - margins.left() - margins.right();
    // QFontInfo reports the font really in use, so this is a pixel size even when the font was set
    // in points.
    const int size = QFontInfo(field->font()).pixelSize();
    expect(size >= 13, "The " + pageName + " input '" + prompt +
                           "' must use primary text of at least 13 pt, got " + std::to_string(size));
    // Rounded against the prompt on both sides: a need of 151.2 counts as 152, so 151.9 available
    // is too little.
    expect(std::ceil(needed) <= std::floor(available), "The " + pageName + " input must fit the whole '" +
                                                           prompt + "' prompt, needs " + numberText(needed) +
                                                           " pt, has " + numberText(available) + " pt");
  }
  for (QObject* child : view->children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
      checkPrompts(widget, count, pageName);
}

}  // namespace

const std::vector<std::string>& PageProbe::sidebarRows() {
  // These strings are compared with the accessible labels, so renaming a row in the window means
  // changing it here too.
  static const std::vector<std::string> rows = {"Home",   "History",    "Stats",
                                                "Models", "Vocabulary", "Settings"};
  return rows;
}

PresentedWindow* PageProbe::mainWindow(Controller& controller) {
  // The cast gives nullptr both when there is no window and when it is of another type.
  return dynamic_cast<PresentedWindow*>(controller.windows().settingsWindow());
}

std::vector<ElementFrame> PageProbe::collectPage(Controller& controller, const std::string& pageName) {
  PresentedWindow* window = mainWindow(controller);
  expect(window != nullptr, "The settings window must be open for the " + pageName + " page checks");
  return walkWindow(window, pageName);
}

void PageProbe::checkLayout(Controller& controller, const PageProbeRequest& request) {
  const std::string& name = request.pageName;
  PresentedWindow* window = mainWindow(controller);
  expect(window != nullptr, "The settings window must be open for the " + name + " layout check");
  const auto displays = screenFrames();
  const auto origin = layout::hiddenOrigin(displays);
  expect(origin.has_value(), "The " + name + " layout check needs a display to hide its window from");
  setFrame(*window, *origin, {100, 100});
  // Measured after the resize: a window manager's decorations count in the frame once it
  // has framed the window, so the expected frame is taken from the same reading.
  const Size expected = frameForContent(*window, layout::kMainWindowMinimumContentSize);
  const Size minimum = window->contentMinimumSize();
  expect(
      minimum.width >= 640 && minimum.height >= 520,
      "Hosting layout must preserve the 640×520 content minimum on " + name + ", got " + sizeText(minimum));
  const Rect frame = window->frame();
  // The check before this sets only a lower bound on the declared minimum; this one shows that the
  // window actually shrank to it.
  expect(std::abs(frame.width - expected.width) < 0.5 && std::abs(frame.height - expected.height) < 0.5,
         "The " + name + " walk must run at the actual enforced minimum, got " + sizeText(sizeOf(frame)) +
             ", expected " + sizeText(expected));
  expect(layout::isOutsideEveryDisplay(frame, displays),
         "The " + name + " layout check must measure a window outside every display, got frame " +
             rectText(frame));

  pump();
  // These frames are a snapshot, compared below with the window's frame and content top. Nothing
  // may move or resize the window until offenders() has run.
  const auto frames = walkWindow(window, name);
  expect(frames.size() >= 11, "The " + name + " accessibility walk must measure the window's elements" +
                                  got(static_cast<long long>(frames.size())));
  // Comes before the remaining checks, so that they cannot pass or fail on account of a different
  // page.
  expect(containsText(frames, request.marker),
         "The " + name +
             " page must be the visible page before its layout check (expected on-screen text containing '" +
             request.marker + "')");
  for (const auto& text : request.absent)
    expect(!containsText(frames, text), "The " + name + " page must not show '" + text + "'");
  const Rect windowFrame = window->frame();
  if (request.sidebarVisible) checkSidebarRows(frames, *window, name);
  const QWidget* central = window->centralWidget();
  const double contentTop = central->mapToGlobal(QPoint(0, 0)).y();
  const auto found = offenders(frames, windowFrame, contentTop);

  // A prefix test, so variants such as "Vocabulary (empty)" are covered as well.
  if (name.rfind("Vocabulary", 0) == 0) {
    int count = 0;
    checkPrompts(window->centralWidget(), count, name);
    // Without a minimum count, a page on which no prompt was found would pass unmeasured.
    expect(count >= 3, "The " + name + " walk must measure its native search and entry fields" + got(count));
  }
  if (const auto folder = layoutEvidenceFolder()) writeLayoutEvidence(window->centralWidget(), name, *folder);
  if (!found.empty()) {
    // At most five offenders go into the message, to keep it readable.
    const std::vector<std::string> firstFive(found.begin(),
                                             found.begin() + std::min<size_t>(5, found.size()));
    throw SelfTestFailure(
        "At the minimum window size every element of " + name +
        " must lie within the window (scrollable content excepted vertically), got offenders: " +
        listText(firstFive));
  }
  margins_.check(window, name, request.title);

  // Computed from the current frame, so the decorations measured now are included.
  const Size wide = frameForContent(*window, {1000, 720});
  setFrame(*window, *origin, wide);
  const Rect wideFrame = window->frame();
  // Only the width is held to the request, since the margins are horizontal.
  expect(std::abs(wideFrame.width - wide.width) < 0.5 && layout::isOutsideEveryDisplay(wideFrame, displays),
         "The wider " + name +
             " margin check must measure a 1000-wide window outside every display, got frame " +
             rectText(wideFrame));
  margins_.check(window, name + " (wider)", request.title);
  // Back to the frame computed at the start, so the next probe begins from the minimum.
  setFrame(*window, *origin, expected);
}

}  // namespace quedra::selftest
