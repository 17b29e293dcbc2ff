// The Vocabulary page: the search field, the list of entries in their three forms (plain,
// edited in place, awaiting an in-row delete confirmation), the store's refusal text, and
// the add row that stacks when narrow. The rules are VocabularyPageModel's and the
// store's; this view shows them and forwards typing and clicks. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "Quedra/controller/VocabularyPageModel.hpp"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quedra {

class BrandWarning;
class VocabularyPhraseFields;
class VocabularyStore;

class VocabularyView : public QWidget {
 public:
  // The width from which the add row stands in one row with its button.
  static constexpr int kAddRowWidth = 420;

  // `store` must outlive the view.
  explicit VocabularyView(VocabularyStore& store, QWidget* parent = nullptr);
  ~VocabularyView() override;

  VocabularyPageModel& model() { return *model_; }
  QLineEdit* search() const { return search_; }
  VocabularyPhraseFields* addFields() const { return addFields_; }
  QPushButton* addButton() const { return addButton_; }
  // The fields of the entry being edited, while one is.
  VocabularyPhraseFields* editFields() const { return editFields_; }
  // Whether the add fields and the button stand in one row.
  bool addInRow() const { return addInRow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildList();
  void refresh();
  void arrange();
  QWidget* row(const VocabularyEntry& entry);
  QWidget* plainRow(const VocabularyEntry& entry);
  QWidget* editingRow(const VocabularyEntry& entry);
  QWidget* deletionRow(const VocabularyEntry& entry);

  VocabularyStore& store_;
  std::unique_ptr<VocabularyPageModel> model_;
  int entriesSubscription_ = 0;
  int pendingSubscription_ = 0;
  int saveProblemSubscription_ = 0;
  int modelSubscription_ = 0;
  bool addInRow_ = true;
  QLineEdit* search_;
  QWidget* list_;
  BrandWarning* warning_;
  QBoxLayout* addLayout_;
  VocabularyPhraseFields* addFields_;
  QPushButton* addButton_;
  VocabularyPhraseFields* editFields_ = nullptr;
};

}  // namespace quedra
