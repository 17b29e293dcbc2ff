// The Vocabulary page's pair of fields: "Recognized phrase", an arrow and "Replacement"
// in a row while both fields fit at least 150 wide, else the two fields stacked without
// the arrow. The page tells it the width it has. Main thread only.
#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;

namespace quedra {

class VocabularyPhraseFields : public QWidget {
 public:
  static constexpr int kFieldMinimumWidth = 150;
  // The narrowest width at which the fields stand in a row.
  static constexpr int kRowWidth = 2 * kFieldMinimumWidth + 2 * 8 + 14;

  explicit VocabularyPhraseFields(QWidget* parent = nullptr);

  QLineEdit* phrase() const { return phrase_; }
  QLineEdit* replacement() const { return replacement_; }
  bool inRow() const { return inRow_; }
  // Puts the fields in a row when `width` is at least kRowWidth, else stacks them.
  void arrange(int width);

 private:
  QBoxLayout* layout_;
  QLineEdit* phrase_;
  QLabel* arrow_;
  QLineEdit* replacement_;
  bool inRow_ = true;
};

}  // namespace quedra
