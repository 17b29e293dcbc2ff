// Small builders the pages share: stacks without margins, the card surface, dividers,
// symbol marks in the current appearance and two-line labels. Main thread only.
#pragma once

#include <QString>
#include <string_view>

#include "Quedra/ui/Brand.hpp"

class QBoxLayout;
class QFrame;
class QLayout;
class QLineEdit;
class QLabel;
class QWidget;

namespace quedra {
class BrandWarning;
}

namespace quedra::page_parts {

// UTF-8 text of the stores and the controller as Qt text.
QString text(std::string_view value);

// Empties `layout`: its widgets are hidden at once and deleted once control returns to the
// event loop, since one of them may be running the handler that asked for this.
void clear(QLayout* layout);
// A widget holding a vertical (or horizontal) box with `spacing` and no margins.
QWidget* stack(Qt::Orientation orientation, int spacing, QBoxLayout** layout);
// A search row: the magnifying glass, then a line edit with `placeholder`, set in `*field`.
QWidget* searchRow(const QString& placeholder, QLineEdit** field);
// A page's title over its one-line description in the muted secondary type.
QWidget* pageTitle(const QString& title, const QString& description);
// A warning line in the secondary type, as the pages show what went wrong.
BrandWarning* warningLine(const QString& message);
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
