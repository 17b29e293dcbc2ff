/*
 * Renders a widget tree to PNG pictures, once in the light palette and once in the dark one. For
 * each palette it is set on the whole application, events are pumped until the layout settles, and
 * a new Writer saves the content itself and then the inner widget of each visible QScrollArea
 * beneath it. A picture is encoded in memory first, so a failed encoding never touches the file on
 * disk.
 */
#include "Quedra/selftest/harness/LayoutEvidence.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <cstdlib>

#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "platform/core/Files.hpp"

namespace quedra::selftest {
namespace {

namespace fs = std::filesystem;

// Puts the application's palette back when it goes.
class PaletteRestorer {
 public:
  PaletteRestorer() : saved_(QApplication::palette()) {}
  ~PaletteRestorer() {
    QApplication::setPalette(saved_);
    pump();
  }

 private:
  QPalette saved_;
};

class Writer {
 public:
  Writer(std::string pageName, fs::path folder, std::string appearance)
      : pageName_(std::move(pageName)), folder_(std::move(folder)), appearance_(std::move(appearance)) {}

  void save(QWidget* view, const std::string& suffix) {
    const QPixmap picture = view->grab();
    if (picture.isNull()) throw SelfTestFailure("Could not render " + pageName_ + " for visual evidence");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.toImage().save(&buffer, "PNG") || bytes.isEmpty())
      throw SelfTestFailure("Could not encode " + pageName_ + " visual evidence");
    // Page "Stats" in dark with suffix "-scroll-2" becomes "Stats-dark-scroll-2.png"; the page
    // name goes in unchanged.
    const fs::path file = folder_ / (pageName_ + "-" + appearance_ + suffix + ".png");
    platform::files::replaceAtomically(file, platform::files::temporaryBeside(file),
                                       std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                       0644);
  }

  // Each shown scroll view's whole document, in the order a depth-first walk meets them.
  void saveDocuments(QWidget* view) {
    if (!view->isVisible()) return;  // a page on its way out, a closed popup
    // Only QScrollArea has an inner widget to grab at its full size; lists and other abstract
    // scroll views appear just as far as they are scrolled.
    if (auto* scroll = qobject_cast<QScrollArea*>(view); scroll && scroll->widget())
      save(scroll->widget(), "-scroll-" + std::to_string(++scrolls_));
    // The walk goes on inside a saved scroll area, so nested ones get their own picture and
    // number.
    for (QObject* child : view->children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) saveDocuments(widget);
  }

 private:
  std::string pageName_;
  fs::path folder_;
  std::string appearance_;
  int scrolls_ = 0;
};

}  // namespace

QPalette appearancePalette(bool dark) {
  if (!dark) return QApplication::style()->standardPalette();
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  palette.setColor(QPalette::ButtonText, Qt::white);
  return palette;
}

std::optional<fs::path> layoutEvidenceFolder() {
  const char* value = std::getenv("QUEDRA_LAYOUT_EVIDENCE_DIR");
  if (!value) return std::nullopt;
  return fs::path(value);
}

void writeLayoutEvidence(QWidget* content, const std::string& pageName, const fs::path& folder) {
  fs::create_directories(folder);
  // Must be built before the first setPalette below, because it captures the palette in force at
  // this moment.
  const PaletteRestorer restorer;
  for (const auto& [appearance, palette] :
       {std::pair{"light", appearancePalette(false)}, std::pair{"dark", appearancePalette(true)}}) {
    QApplication::setPalette(palette);
    pump();
    // A new Writer restarts the scroll count, so numbers match between palettes while the same
    // views are visible.
    Writer writer(pageName, folder, appearance);
    writer.save(content, "");
    writer.saveDocuments(content);
  }
}

}  // namespace quedra::selftest
