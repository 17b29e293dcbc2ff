/*
 * Assembles small widget trees that come back without a parent, so the caller must add each to a
 * layout or otherwise own it. Most start from `stack`, whose box lays out the children and
 * reparents them to the widget returned. Where a caller needs an inner part later, an out
 * parameter hands it over.
 */
#include "Quedra/ui/PageParts.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/PageGlyphs.hpp"
#include "Quedra/ui/Symbols.hpp"

namespace quedra::page_parts {

QString text(std::string_view value) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
}

void clear(QLayout* layout) {
  // `takeAt` closes the gap, so index 0 is taken until it returns null. The item taken belongs to
  // this loop, and deleting it doesn't delete the widget it held, which is why that is scheduled
  // separately.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

QWidget* stack(Qt::Orientation orientation, int spacing, QBoxLayout** layout) {
  auto* widget = new QWidget;
  // The casts give both branches one type, which the conditional operator needs. The box is
  // installed on `widget` and owned by it. `layout` is written unconditionally, so it must not be
  // null.
  QBoxLayout* box = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(widget))
                                                : static_cast<QBoxLayout*>(new QHBoxLayout(widget));
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(spacing);
  *layout = box;
  return widget;
}

QWidget* searchRow(const QString& placeholder, QLineEdit** field) {
  QBoxLayout* row = nullptr;
  QWidget* block = stack(Qt::Horizontal, 8, &row);
  row->addWidget(page_glyphs::mutedGlyph("magnifyingglass"));
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(placeholder);
  edit->setFont(Brand::WindowType::body());
  row->addWidget(edit);
  *field = edit;
  return block;
}

QWidget* pageTitle(const QString& title, const QString& description) {
  QBoxLayout* titles = nullptr;
  QWidget* block = stack(Qt::Vertical, 3, &titles);
  titles->addWidget(Brand::label(title, Brand::WindowType::pageTitle()));
  titles->addWidget(Brand::label(description, Brand::WindowType::secondary(), Brand::Tone::muted));
  return block;
}

BrandWarning* warningLine(const QString& message) {
  auto* warning = new BrandWarning(message);
  warning->setFont(Brand::WindowType::secondary());
  return warning;
}

QFrame* surface(int padding, int spacing, QBoxLayout** layout) {
  auto* frame = new QFrame;
  Brand::mark(frame, "brandSurface");
  auto* box = new QVBoxLayout(frame);
  box->setContentsMargins(padding, padding, padding, padding);
  box->setSpacing(spacing);
  *layout = box;
  return frame;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setObjectName("divider");
  line->setFixedHeight(1);
  return line;
}

void setSymbol(QLabel* label, const char* symbolName, Brand::Tone tone, int size) {
  const bool dark = Brand::isDark(QApplication::palette());
  // The key joins all that decides the picture: name, tone, dark flag and size. A repeated call
  // with equal values returns early without drawing, while the same call after a switch of
  // appearance gets another key and redraws.
  const QString key = QString("%1/%2/%3/%4").arg(symbolName).arg(static_cast<int>(tone)).arg(dark).arg(size);
  if (label->property("symbol").toString() == key) return;
  // Tones other than ink all get the muted swatch.
  const auto& swatch = tone == Brand::Tone::ink ? Brand::Swatch::ink : Brand::Swatch::muted;
  label->setPixmap(symbol(symbolName, swatch.color(dark), size));
  label->setProperty("symbol", key);
}

QLabel* symbolLabel(const char* symbolName, Brand::Tone tone, int size) {
  auto* label = new QLabel;
  // `setSymbol` changes just the picture, so the label's size is fixed here.
  label->setFixedSize(size, size);
  setSymbol(label, symbolName, tone, size);
  return label;
}

QWidget* twoLineLabel(const QString& first, const QString& second, Brand::Tone secondTone,
                      QLabel** secondLine) {
  QBoxLayout* layout = nullptr;
  QWidget* widget = stack(Qt::Vertical, 4, &layout);
  layout->addWidget(Brand::label(first, Brand::WindowType::body()));
  QLabel* line = Brand::label(second, Brand::WindowType::secondary(), secondTone);
  layout->addWidget(line);
  // Null is allowed here, for callers that never change the second line.
  if (secondLine) *secondLine = line;
  return widget;
}

}  // namespace quedra::page_parts
