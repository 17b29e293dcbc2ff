#include "Quedra/ui/BrandWarning.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "Quedra/ui/Brand.hpp"
#include "Quedra/ui/Symbols.hpp"

namespace quedra {
namespace {

// The message with a zero-width space after each path separator and each dash or dot inside
// a word, where a line may then break; it shows as the message itself.
QString breakable(const QString& message) {
  QString shown;
  shown.reserve(message.size() + message.size() / 4);
  for (qsizetype i = 0; i < message.size(); ++i) {
    shown += message[i];
    const QChar c = message[i];
    const bool insideWord = i + 1 < message.size() && !message[i + 1].isSpace();
    if (insideWord && (c == u'/' || c == u'-' || (c == u'.' && i > 0 && !message[i - 1].isSpace())))
      shown += QChar(0x200B);
  }
  return shown;
}

}  // namespace

BrandWarning::BrandWarning(const QString& message, QWidget* parent)
    : QWidget(parent),
      symbol_(new QLabel),
      text_(Brand::label(breakable(message), Brand::WindowType::body())),
      message_(message) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(symbol_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  drawSymbol();
}

QString BrandWarning::message() const { return message_; }

void BrandWarning::setMessage(const QString& message) {
  message_ = message;
  text_->setText(breakable(message));
}

void BrandWarning::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange) drawSymbol();
}

void BrandWarning::drawSymbol() {
  const bool dark = Brand::isDark(QApplication::palette());
  symbol_->setPixmap(symbol("exclamationmark.triangle.fill", Brand::Swatch::ink.color(dark), 16));
}

}  // namespace quedra
