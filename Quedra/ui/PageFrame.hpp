// The layout every page of the main window sits in: a vertical scroll view holding the
// page's content padded 24 on every side (and, where the desktop's scroll bars overlay
// the content, the scroll bar's width more on the trailing side), full width, top
// leading. Main thread only.
#pragma once

#include <QScrollArea>

namespace quedra {

class PageFrame : public QScrollArea {
 public:
  // Takes ownership of `content`.
  explicit PageFrame(QWidget* content, QWidget* parent = nullptr);

  // Lays `page` out as one frame around `content`, edge to edge.
  static PageFrame* fill(QWidget* page, QWidget* content);

  // The trailing padding now in use.
  int trailingPadding() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyPadding();

  QWidget* padded_;
};

}  // namespace quedra
