// A one-line text that shrinks its font down to 75 % of its size to fit its width and is
// truncated at the end only when even that is too wide; it never wraps. Main thread only.
#pragma once

#include <QWidget>

namespace quedra {

class ShrinkingLabel final : public QWidget {
 public:
  explicit ShrinkingLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  // The font and text drawn at the current width.
  QFont fittedFont() const;
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace quedra
