// The warning line: a filled warning triangle and a message in the ink colour, wrapping
// onto as many lines as it needs, inside a path too (a file's path has no space to break
// at, and one unbroken line would widen the whole page past its window). Main thread only.
#pragma once

#include <QWidget>

class QLabel;

namespace quedra {

class BrandWarning : public QWidget {
 public:
  explicit BrandWarning(const QString& message, QWidget* parent = nullptr);

  QString message() const;
  void setMessage(const QString& message);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void drawSymbol();

  QLabel* symbol_;
  QLabel* text_;
  QString message_;
};

}  // namespace quedra
