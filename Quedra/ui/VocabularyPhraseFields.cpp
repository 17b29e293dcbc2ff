/*
 * Two text fields and an arrow share one box layout, and arrange() turns that layout between a row
 * and a stack. The direction, the arrow's visibility and the fields' minimum widths change
 * together, and inRow_ records which arrangement is in force.
 */
#include "Quedra/ui/VocabularyPhraseFields.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/PageGlyphs.hpp"

namespace quedra {

VocabularyPhraseFields::VocabularyPhraseFields(QWidget* parent)
    : QWidget(parent),
      layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)),
      phrase_(new QLineEdit),
      arrow_(page_glyphs::mutedGlyph("arrow.right")),
      replacement_(new QLineEdit) {
  // This is the row arrangement, matching inRow_'s initial true; otherwise the first arrange()
  // could return early with the wrong layout.
  layout_->setContentsMargins(0, 0, 0, 0);
  // kRowWidth counts this spacing twice, so change both together.
  layout_->setSpacing(8);
  phrase_->setPlaceholderText("Recognized phrase");
  replacement_->setPlaceholderText("Replacement");
  for (QLineEdit* field : {phrase_, replacement_}) {
    field->setFont(Brand::WindowType::body());
    field->setMinimumWidth(kFieldMinimumWidth);
  }
  layout_->addWidget(phrase_, 1);
  layout_->addWidget(arrow_, 0, Qt::AlignVCenter);
  layout_->addWidget(replacement_, 1);
}

void VocabularyPhraseFields::arrange(int width) {
  const bool inRow = width >= kRowWidth;
  if (inRow == inRow_) return;
  inRow_ = inRow;
  layout_->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  arrow_->setVisible(inRow);
  // Stacked fields drop their minimum so that they can shrink below 150.
  for (QLineEdit* field : {phrase_, replacement_}) field->setMinimumWidth(inRow ? kFieldMinimumWidth : 0);
}

}  // namespace quedra
