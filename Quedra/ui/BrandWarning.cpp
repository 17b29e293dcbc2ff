#include "Quedra/ui/BrandWarning.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/Symbols.hpp"

namespace quedra {

BrandWarning::BrandWarning(const QString& message, QWidget* parent)
    : QWidget(parent), symbol_(new QLabel), text_(Brand::label(message, Brand::WindowType::body())) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(symbol_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  drawSymbol();
}

QString BrandWarning::message() const { return text_->text(); }

void BrandWarning::setMessage(const QString& message) { text_->setText(message); }

void BrandWarning::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange) drawSymbol();
}

void BrandWarning::drawSymbol() {
  const bool dark = Brand::isDark(QApplication::palette());
  symbol_->setPixmap(symbol("exclamationmark.triangle.fill", Brand::Swatch::ink.color(dark), 16));
}

}  // namespace quedra
