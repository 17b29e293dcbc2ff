// The small symbols the pages show, drawn in a given colour: the sidebar's page symbols
// and the marks of checklists, warnings and disclosures, named by the symbol names the
// pages use ("house", "checkmark.circle.fill", "chevron.right", ...). Main thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <string_view>

namespace quedra {

// The symbol `name` drawn `size` pixels square in `color`; an unknown name draws nothing.
QPixmap symbol(std::string_view name, const QColor& color, int size = 16);

}  // namespace quedra
