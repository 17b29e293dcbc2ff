// Small builders the pages share: stacks without margins, the card surface, dividers,
// symbol marks in the current appearance and two-line labels. Main thread only.
#pragma once

#include <QString>

#include "Quedra/ui/Brand.hpp"

class QBoxLayout;
class QFrame;
class QLabel;
class QWidget;

namespace quedra::page_parts {

// A widget holding a vertical (or horizontal) box with `spacing` and no margins.
QWidget* stack(Qt::Orientation orientation, int spacing, QBoxLayout** layout);
// A card surface (surface fill, hairline border, radius 12) padded by `padding`.
QFrame* surface(int padding, int spacing, QBoxLayout** layout);
// A one-pixel hairline.
QFrame* divider();
// A label showing `symbolName` in `tone` of the desktop's current appearance.
QLabel* symbolLabel(const char* symbolName, Brand::Tone tone, int size = 16);
void setSymbol(QLabel* label, const char* symbolName, Brand::Tone tone, int size = 16);
// A first line in the body font over a second line in the secondary font.
QWidget* twoLineLabel(const QString& first, const QString& second, Brand::Tone secondTone,
                      QLabel** secondLine);

}  // namespace quedra::page_parts
