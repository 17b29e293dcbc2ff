// The few marks the History, Stats and Vocabulary pages draw besides the shared symbols:
// "magnifyingglass", "checkmark", "arrow.right" and "minus.circle", drawn in a colour.
// Main thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <string_view>

class QLabel;

namespace quedra::page_glyphs {

// The mark `name` drawn `size` pixels square in `color`; another name falls back to the
// shared symbols.
QPixmap glyph(std::string_view name, const QColor& color, int size = 16);
// A label showing the mark in the muted colour of the desktop's current appearance.
QLabel* mutedGlyph(std::string_view name, int size = 14);

}  // namespace quedra::page_glyphs
