// The History page: header with "Delete All…", the deletion warning, the search field,
// then the empty state, or the newest-first list beside (from 720 wide) or above the
// detail card of the selected transcript. The rules are HistoryPageModel's; this view
// shows them and forwards clicks. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Quedra/controller/HistoryPageModel.hpp"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace quedra {

class BrandWarning;
class HistoryRowView;
class HistoryStore;
class PasteboardWriting;

class HistoryView : public QWidget {
 public:
  // Copies go to the desktop's clipboard.
  explicit HistoryView(HistoryStore& store, QWidget* parent = nullptr);
  // Copies go to `pasteboard` (tests).
  HistoryView(HistoryStore& store, std::unique_ptr<PasteboardWriting> pasteboard, QWidget* parent = nullptr);
  ~HistoryView() override;

  HistoryPageModel& model() { return *model_; }
  QLineEdit* search() const { return search_; }
  // The rows shown, newest first.
  const std::vector<HistoryRowView*>& rows() const { return rows_; }
  // The delete-all confirmation while it shows.
  QMessageBox* confirmation() const { return confirmation_; }
  // Whether the list stands beside the detail.
  bool sideBySide() const { return sideBySide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<HistoryEntry> visible() const;
  void visibleMayHaveChanged();
  // Runs a model operation that changes the store, then follows the visible list.
  void act(const std::function<void()>& action);
  void rebuildContent();
  void refresh();
  void showConfirmation();
  QWidget* emptyState(const QString& title, const QString& message);
  QWidget* detail(const HistoryEntry& entry);

  HistoryStore& store_;
  std::unique_ptr<PasteboardWriting> pasteboard_;
  std::unique_ptr<HistoryPageModel> model_;
  int storeSubscription_ = 0;
  int modelSubscription_ = 0;
  int saveProblemSubscription_ = 0;
  std::vector<platform::Uuid> visibleIDs_;
  bool sideBySide_ = false;
  bool acting_ = false;
  QPushButton* deleteAll_;
  BrandWarning* warning_;
  BrandWarning* notSaved_;  // why listed dictations are not saved, while they are not
  QLineEdit* search_;
  QWidget* content_;
  QWidget* detailSlot_ = nullptr;
  std::vector<HistoryRowView*> rows_;
  QMessageBox* confirmation_ = nullptr;
};

}  // namespace quedra
