// What a person reads in a widget tree, for offscreen page tests.
#pragma once

#include <QString>
#include <QStringList>

class QPushButton;
class QWidget;

namespace quedra::testing {

// The texts of the visible labels and buttons below `root`, in tree order.
QStringList visibleTexts(const QWidget& root);
// The visible push button below `root` with this title; nullptr when there is none.
QPushButton* buttonTitled(const QWidget& root, const QString& title);

}  // namespace quedra::testing
