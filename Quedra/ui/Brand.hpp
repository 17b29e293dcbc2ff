// The brand styles every page of the main window draws with: five font tokens, six
// colour swatches with a light and a dark value, and the style sheet the window's root
// installs so that labels, buttons, card surfaces and the sidebar take them. Light or
// dark follows the desktop's palette. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

class QLabel;
class QPalette;
class QWidget;

namespace quedra::Brand {

// A colour for each appearance, each 0xRRGGBB in sRGB.
struct Swatch {
  std::uint32_t light;
  std::uint32_t dark;

  QColor color(bool darkAppearance) const;

  static const Swatch ink;       // primary text, button labels, warning lines
  static const Swatch muted;     // secondary text, unselected sidebar rows
  static const Swatch canvas;    // sidebar and page background
  static const Swatch surface;   // card fill
  static const Swatch hairline;  // card and button borders
  static const Swatch fill;      // buttons and the selected sidebar row
};

namespace WindowType {
const QFont& body();            // 14
const QFont& secondary();       // 12
const QFont& heading();         // 16, semibold
const QFont& pageTitle();       // 22, bold
const QFont& monospacedBody();  // 14, fixed pitch
}  // namespace WindowType

// Whether the desktop's palette is a dark one (its window colour is dark).
bool isDark(const QPalette& palette);

// The style sheet for everything below the main window's root, in one appearance.
QString styleSheet(bool darkAppearance);

// Colour roles a label can take from the style sheet.
enum class Tone { ink, muted };

// A label in `font` and `tone`; wrapping labels grow in height rather than being cut.
QLabel* label(const QString& text, const QFont& font, Tone tone = Tone::ink, bool wraps = true);

// Marks `widget` with a style-sheet property (card surface, small or plain button).
void mark(QWidget* widget, const char* property);

}  // namespace quedra::Brand

namespace quedra::Brand {
// Gives a label another tone and lets the style sheet apply it.
void setTone(QLabel* label, Tone tone);
}  // namespace quedra::Brand
