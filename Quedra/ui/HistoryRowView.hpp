// One row of the History list: the date, the destination and the 100-character preview,
// in the selected or the plain row colour. A click copies; the context menu offers
// "Copy" and "Delete". Main thread only.
#pragma once

#include <QFrame>
#include <functional>

#include "Quedra/stores/HistoryEntry.hpp"

namespace quedra {

class HistoryRowView : public QFrame {
 public:
  struct Actions {
    std::function<void(const HistoryEntry&)> copy;
    std::function<void(const HistoryEntry&)> remove;
  };

  HistoryRowView(HistoryEntry entry, Actions actions, QWidget* parent = nullptr);

  const HistoryEntry& entry() const { return entry_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  HistoryEntry entry_;
  Actions actions_;
  bool selected_ = false;
};

}  // namespace quedra
