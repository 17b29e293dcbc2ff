/*
 * Turns a fixed set of colours and font sizes into Qt objects and one style sheet. Each swatch
 * holds a light and a dark value, and the sheet is built for one appearance at a time, so a change
 * of appearance needs a new sheet. Widgets select their rules through object names and dynamic
 * properties, which the helpers at the end set; the property names and values there must match the
 * selectors in the sheet.
 */
#include "Quedra/ui/Brand.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QStyle>

namespace quedra::Brand {
namespace {

QFont font(int pixels, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// Opacity runs from 0 to 1: the light ink at 0.4 becomes "rgba(30, 31, 34, 0.4)".
QString rgba(QColor color, double opacity = 1) {
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

}  // namespace

// The light value comes first, then the dark one.
const Swatch Swatch::ink{0x1E1F22, 0xEDEBE7};
const Swatch Swatch::muted{0x66676D, 0x9B9CA2};
const Swatch Swatch::canvas{0xF2F1EE, 0x1E1F22};
const Swatch Swatch::surface{0xFFFFFF, 0x27282C};
const Swatch Swatch::hairline{0xDCDAD4, 0x38393E};
const Swatch Swatch::fill{0xE6E4DF, 0x34353A};

QColor Swatch::color(bool darkAppearance) const {
  // Each channel is one byte of 0xRRGGBB: the light hairline 0xDCDAD4 gives red 220, green 218 and
  // blue 212.
  const std::uint32_t value = darkAppearance ? dark : light;
  return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF));
}

namespace WindowType {
const QFont& body() {
  // Built on first use, not at program start, because the font database needs the application
  // object. The returned reference stays valid until the program exits.
  static const QFont font = Brand::font(14, QFont::Normal);
  return font;
}
const QFont& secondary() {
  static const QFont font = Brand::font(12, QFont::Normal);
  return font;
}
const QFont& heading() {
  static const QFont font = Brand::font(16, QFont::DemiBold);
  return font;
}
const QFont& pageTitle() {
  static const QFont font = Brand::font(22, QFont::Bold);
  return font;
}
const QFont& monospacedBody() {
  // The family comes from the desktop's fixed-pitch font; only the size is set here.
  static const QFont font = [] {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    return mono;
  }();
  return font;
}
}  // namespace WindowType

// Lightness runs from 0 to 255 and is the mean of the largest and smallest channel: a window
// colour of 0x1E1F22 gives 32 and is dark, 0xF2F1EE gives 240 and is light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QString styleSheet(bool dark) {
  const QColor ink = Swatch::ink.color(dark), muted = Swatch::muted.color(dark),
               canvas = Swatch::canvas.color(dark), surface = Swatch::surface.color(dark),
               hairline = Swatch::hairline.color(dark), fill = Swatch::fill.color(dark);
  QString sheet;
  sheet += QString("QWidget#brandRoot, QWidget#brandCanvas { background: %1; }").arg(rgba(canvas));
  sheet += QString("QScrollArea#pageFrame { background: %1; border: none; }").arg(rgba(canvas));
  sheet += QString("QLabel { color: %1; background: transparent; }").arg(rgba(ink));
  // More specific than the plain QLabel rule, so it wins for marked labels; any other tone value
  // falls back to the ink colour above.
  sheet += QString("QLabel[tone=\"muted\"] { color: %1; }").arg(rgba(muted));
  sheet +=
      QString("QFrame[brandSurface=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
          .arg(rgba(surface), rgba(hairline));
  sheet += QString("QFrame#divider { background: %1; border: none; }").arg(rgba(hairline));
  sheet += QString(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
               "padding: 6px 12px; }")
               .arg(rgba(ink), rgba(fill), rgba(hairline));
  sheet += "QPushButton[small=\"true\"] { padding: 3px 9px; }";
  sheet += QString("QPushButton:pressed { color: %1; background: %2; border-color: %3; }")
               .arg(rgba(ink, 0.75), rgba(fill, 0.75), rgba(hairline, 0.75));
  sheet += QString("QPushButton:disabled { color: %1; background: %2; border-color: %3; }")
               .arg(rgba(ink, 0.4), rgba(fill, 0.4), rgba(hairline, 0.4));
  // Stands after the pressed and disabled rules on purpose: an attribute and a state weigh the
  // same in a selector, so the later rule wins and a plain button stays transparent in those
  // states. Its text still dims, since no colour is set here.
  sheet +=
      "QPushButton[plain=\"true\"] { background: transparent; border: none; padding: 0; text-align: left; }";
  sheet += QString("QCheckBox { color: %1; }").arg(rgba(ink));
  sheet += QString(
               "QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: "
               "3px 8px; }")
               .arg(rgba(ink), rgba(fill), rgba(hairline));
  sheet +=
      QString("QComboBox QAbstractItemView { color: %1; background: %2; }").arg(rgba(ink), rgba(surface));
  sheet += QString("QProgressBar { background: %1; border: none; border-radius: 3px; max-height: 6px; }")
               .arg(rgba(fill));
  sheet += QString("QProgressBar::chunk { background: %1; border-radius: 3px; }").arg(rgba(ink));
  // The rows start below the band of the sidebar toggle (SettingsView::kTopBand).
  sheet += QString("QListWidget#sidebar { background: %1; border: none; outline: 0; padding-top: 36px; }")
               .arg(rgba(canvas));
  sheet += QString("QListWidget#sidebar::item { color: %1; padding: 5px 6px; border-radius: 6px; }")
               .arg(rgba(muted));
  sheet +=
      QString("QListWidget#sidebar::item:selected { color: %1; background: %2; }").arg(rgba(ink), rgba(fill));
  return sheet;
}

// The label has no parent, so the caller must place it in a layout or give it one for it to be
// deleted.
QLabel* label(const QString& text, const QFont& font, Tone tone, bool wraps) {
  auto* label = new QLabel(text);
  label->setFont(font);
  label->setWordWrap(wraps);
  // Without this Qt guesses the format, and text containing markup would be rendered instead of
  // shown literally.
  label->setTextFormat(Qt::PlainText);
  if (tone == Tone::muted) label->setProperty("tone", "muted");
  return label;
}

// The value true matches selectors written as [name="true"]. Set it before the widget is first
// styled, because Qt doesn't re-evaluate property selectors when a property changes.
void mark(QWidget* widget, const char* property) { widget->setProperty(property, true); }

}  // namespace quedra::Brand

namespace quedra::Brand {
void setTone(QLabel* label, Tone tone) {
  const QString value = tone == Tone::muted ? "muted" : "ink";
  // Avoids restyling when nothing changes. An ink label fresh from `label` has no tone property,
  // so its first change to ink still passes through once.
  if (label->property("tone").toString() == value) return;
  label->setProperty("tone", value);
  // Removing and reapplying the style makes Qt match the property selectors again; setting the
  // property alone would leave the old colour.
  label->style()->unpolish(label);
  label->style()->polish(label);
}
}  // namespace quedra::Brand
