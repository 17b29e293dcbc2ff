/*
 * Builds the overlay's widgets once and afterwards only rewrites what they show. The controller's
 * `changed` signal runs `refresh`, which reads every value afresh and pushes it into the parts, so
 * no state is kept here between calls. The builders fill the pointer members that `refresh` uses
 * without checks, so both must run before the first refresh. Text takes a detour through
 * `headElided`, which measures with the label's own font. Control flows back to the controller at
 * one point, the cancel button.
 */
#include "Quedra/ui/OverlayView.hpp"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/Waveform.hpp"
#include "Quedra/ui/OverlaySurface.hpp"
#include "Quedra/ui/ShrinkingLabel.hpp"
#include "Quedra/ui/Symbols.hpp"
#include "Quedra/ui/WaveformBars.hpp"

namespace quedra {
namespace {

constexpr int kWidth = 330;
// The sum of the card's rows: margins 12 + 12, waveform 44, spacing 8 and status row 16 make 92.
// Changing one of them means changing this too.
constexpr int kCardHeight = 92;
constexpr int kBubbleMargin = 14;
constexpr int kPreviewLines = 3;
// The overlay keeps a dark look whatever the desktop's appearance.
const QColor kPrimary(255, 255, 255, 217);
const QColor kSecondary(0x9B, 0x9C, 0xA2);
const QColor kAccent(0xFF, 0x9F, 0x0A);

QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  // A pixel size replaces whatever size the application font has, so the text keeps fitting rows
  // of fixed height.
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

QLabel* plainLabel(QWidget* parent, const QFont& font, const QColor& color) {
  auto* label = new QLabel(parent);
  // Without this, a QLabel guesses the format, and dictated words that look like markup would be
  // rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// `text` as it fits in `maxLines` wrapped lines of `width`: whole when it fits, else its
// end behind an ellipsis, so that the newest words stay visible.
QString headElided(const QString& text, const QFont& font, int width, int maxLines) {
  const QFontMetrics metrics(font);
  const auto fits = [&](const QString& candidate) {
    // The height of 1 << 20 only leaves room to wrap. The half line in the limit absorbs rounding:
    // with a line spacing of 15 and three lines it is 52.5, so three lines (about 45) pass and
    // four (about 60) don't.
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, candidate);
    return box.height() < metrics.lineSpacing() * (maxLines + 0.5);
  };
  if (fits(text)) return text;
  // Binary search for the earliest start whose tail fits, given that a shorter tail fits whenever
  // a longer one does. It begins at 1 because the whole text has just failed. With 10 characters
  // and tails fitting from 6 on, `middle` goes 5, 8, 7, 6 and the search ends at 6.
  qsizetype low = 1, high = text.size();
  while (low < high) {
    const qsizetype middle = (low + high) / 2;
    // The ellipsis is measured along with the tail, since it takes up width as well.
    if (fits(QString(QChar(0x2026)) + text.mid(middle))) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return QString(QChar(0x2026)) + text.mid(low);
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

OverlayView::OverlayView(Controller& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  QPalette dark = palette();
  dark.setColor(QPalette::WindowText, kPrimary);
  dark.setColor(QPalette::ButtonText, kPrimary);
  setPalette(dark);
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(makeBubble());
  layout->addWidget(makeCard());
  // Connected only once the parts exist. The signal reports later changes, so the current state
  // needs the explicit `refresh` below.
  subscription_ = controller_.changed.connect([this] { refresh(); });
  refresh();
}

// The slot captures `this`, so it must be gone before the view is. The controller has to outlive
// the view.
OverlayView::~OverlayView() { controller_.changed.disconnect(subscription_); }

void OverlayView::setRoundedCorners(bool rounded) {
  // The cast holds because `surfaces` returns just `bubble_` and `card_`, both created as
  // OverlaySurface. A widget of another type in that list would make it undefined behaviour.
  for (QWidget* surface : surfaces()) static_cast<OverlaySurface*>(surface)->setRounded(rounded);
}

QWidget* OverlayView::makeBubble() {
  bubble_ = new OverlaySurface(this);
  auto* layout = new QVBoxLayout(bubble_);
  // The side margins leave 330 - 2 * 14 = 302 pixels for the words, the same width `refresh`
  // passes to `headElided`. If the two differ, the label wraps at other places than were measured.
  layout->setContentsMargins(kBubbleMargin, 8, kBubbleMargin, 8);
  preview_ = plainLabel(bubble_, systemFont(12), kSecondary);
  preview_->setWordWrap(true);
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  layout->addWidget(preview_);
  return bubble_;
}

QWidget* OverlayView::makeCard() {
  card_ = new OverlaySurface(this);
  card_->setFixedSize(kWidth, kCardHeight);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  waveform_ = new WaveformBars(card_);
  waveform_->setFixedHeight(44);
  layout->addWidget(waveform_);
  layout->addWidget(makeStatusRow());
  return card_;
}

QWidget* OverlayView::makeStatusRow() {
  // Needs `card_`, which `makeCard` sets before it calls this.
  auto* row = new QWidget(card_);
  row->setFixedHeight(16);
  row->setFont(systemFont(11, QFont::Medium));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(7);

  dot_ = new QWidget(row);
  dot_->setFixedSize(7, 7);
  auto* glow = new QGraphicsDropShadowEffect(dot_);
  // With no offset the blurred shadow spreads evenly and reads as a glow around the dot.
  glow->setOffset(0, 0);
  glow->setBlurRadius(8);
  glow->setColor(kAccent);
  dot_->setGraphicsEffect(glow);

  status_ = new ShrinkingLabel(row);
  elapsed_ = plainLabel(row, row->font(), kSecondary);
  badge_ = plainLabel(row, systemFont(9, QFont::Medium), kPrimary);
  badge_->setStyleSheet("QLabel { background: #34353A; border-radius: 4px; padding: 3px 5px; }");

  auto* cancel = new QToolButton(row);
  cancel->setAutoRaise(true);
  cancel->setIcon(symbol("xmark", kPrimary, 14));
  cancel->setIconSize({14, 14});
  cancel->setToolTip("Cancel (Esc)");
  cancel->setAccessibleName("Cancel");
  cancel->setFocusPolicy(Qt::NoFocus);
  cancel->setStyleSheet("QToolButton { border: none; background: transparent; padding: 0; }");
  // `this` as the context object ends the connection with the view, so the lambda can't run on a
  // destroyed one.
  connect(cancel, &QToolButton::clicked, this, [this] { controller_.dictation().cancel(); });
  cancel_ = cancel;

  layout->addWidget(dot_, 0, Qt::AlignVCenter);
  // The only item with a stretch: the status text takes the spare width and pushes the rest to the
  // trailing edge. Hidden items give their room back to it.
  layout->addWidget(status_, 1);
  layout->addWidget(elapsed_);
  layout->addWidget(badge_);
  layout->addWidget(cancel_);
  return row;
}

// Safe to run at any time and as often as wanted, since each call sets every part in full. In a
// phase other than recording or transcribing, the dot is grey and the elapsed time, badge and
// cancel button are hidden.
void OverlayView::refresh() {
  const ControllerPhase phase = controller_.phase();
  const bool recording = phase == ControllerPhase::recording;
  const bool transcribing = phase == ControllerPhase::transcribing;

  const QString preview = qt(controller_.previewText());
  preview_->setText(headElided(preview, preview_->font(), kWidth - 2 * kBubbleMargin, kPreviewLines));
  bubble_->setVisible(!preview.isEmpty());

  waveform_->setInputs(controller_.level(), transcribing, recording);
  dot_->setStyleSheet(
      QString("background: %1; border-radius: 3px;").arg((recording ? kAccent : kSecondary).name()));
  dot_->graphicsEffect()->setEnabled(recording);
  status_->setText(qt(controller_.status()));
  elapsed_->setText(qt(elapsedText(controller_.seconds())));
  badge_->setText(qt(controller_.shortcut().displayLabel()));
  elapsed_->setVisible(recording);
  badge_->setVisible(recording);
  cancel_->setVisible(recording || transcribing);
  // A changed preview can alter the height needed, so the enclosing layout is told to ask again.
  updateGeometry();
}

QString OverlayView::statusShown() const { return status_->text(); }

// `isHidden` tells whether the bubble itself was hidden. `isVisible` would also be false while the
// enclosing window isn't shown, and the words would seem to be missing.
QString OverlayView::previewShown() const { return bubble_->isHidden() ? QString() : preview_->text(); }

}  // namespace quedra
