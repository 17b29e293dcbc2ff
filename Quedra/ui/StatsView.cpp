/*
 * Builds the page once in the constructor and afterwards only updates it. Changes of the store,
 * typing speed, range, measure and reset state all end in refresh(), which recomputes the figures
 * and pushes them into the existing widgets. The builder methods fill the member pointers that
 * refresh() uses without checking, so they must all have run before its first call. The tile
 * columns follow a separate path, driven by resize events of the tile grid.
 */
#include "Quedra/ui/StatsView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <chrono>

#include "Quedra/controller/StatsSummary.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"
#include "Quedra/ui/StatsBarChart.hpp"
#include "platform/core/Calendar.hpp"

namespace quedra {
namespace {

constexpr int kTileMinimumWidth = 130;
constexpr int kTileSpacing = 12;

// The colours are written into the style sheet as text, so a change between light and dark shows
// only once refresh() calls this again.
void styleRangeButton(QPushButton* button, bool selected) {
  const bool dark = Brand::isDark(QApplication::palette());
  const QString fill = selected ? Brand::Swatch::fill.color(dark).name() : QString("transparent");
  const QString outline = selected ? Brand::Swatch::hairline.color(dark).name() : QString("transparent");
  const QString ink = (selected ? Brand::Swatch::ink : Brand::Swatch::muted).color(dark).name();
  // The pressed fill is the one translucent colour, hence the HexArgb form below: the default
  // name() drops the alpha, and ink at 0.08 would come out solid.
  QColor pressed = selected ? Brand::Swatch::fill.color(dark) : Brand::Swatch::ink.color(dark);
  pressed.setAlphaF(selected ? 0.75 : 0.08);
  button->setStyleSheet(QString("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                "border-radius: 12px; padding: 6px 12px; min-height: 0; }"
                                "QPushButton:pressed { background: %4; }")
                            .arg(ink, fill, outline, pressed.name(QColor::HexArgb)));
}

}  // namespace

StatsView::StatsView(StatsStore& store, TypingSpeedPreference& typingSpeed, QWidget* parent)
    : StatsView(
          store, typingSpeed, [] { return platform::Date::fromTimePoint(std::chrono::system_clock::now()); },
          parent) {}

// The clock is kept and asked again in each refresh(), so "today" moves on with the next refresh
// and is not fixed at construction.
StatsView::StatsView(StatsStore& store, TypingSpeedPreference& typingSpeed, Clock now, QWidget* parent)
    : QWidget(parent), store_(store), typingSpeed_(typingSpeed), now_(std::move(now)) {
  QBoxLayout* column = nullptr;
  QWidget* page = stack(Qt::Vertical, 14, &column);
  column->addWidget(header());
  warning_ = page_parts::warningLine(
      QString::fromUtf8("Couldn\u2019t reset Stats. Nothing was changed; try again."));
  column->addWidget(warning_);
  // Starts empty; refresh() sets both its message and whether it shows.
  notice_ = page_parts::warningLine("");
  column->addWidget(notice_);
  column->addWidget(rangeRow(), 0, Qt::AlignLeft);
  emptyLine_ = Brand::label("No dictations yet. Completed dictations add to these counts.", type::secondary(),
                            Tone::muted);
  column->addWidget(emptyLine_);

  tileGrid_ = new QWidget;
  tileLayout_ = new QGridLayout(tileGrid_);
  tileLayout_->setContentsMargins(0, 0, 0, 0);
  tileLayout_->setSpacing(kTileSpacing);
  for (StatsMeasure measure : kStatsMeasures) {
    QBoxLayout* tile = nullptr;
    QFrame* card = page_parts::surface(12, 4, &tile);
    // The columns follow the grid's width; were a tile's text to set its minimum, the
    // columns of a wider window would hold a narrowed page wider than the window until
    // later layout passes took them away one by one.
    card->setSizePolicy(QSizePolicy::Ignored, card->sizePolicy().verticalPolicy());
    QLabel* title = Brand::label(text(quedra::title(measure)), type::secondary(), Tone::muted);
    QLabel* value = Brand::label("0", type::heading());
    tile->addWidget(title);
    tile->addWidget(value);
    tile->addStretch(1);
    // The measure's enum value is the index into both tile arrays, so the values have to stay
    // within 0 to 4 for these five-element arrays.
    const int index = static_cast<int>(measure);
    tiles_[index] = card;
    tileValues_[index] = value;
  }
  column->addWidget(tileGrid_);
  // The column count depends on the grid's own width, which the layout decides, so the grid's
  // resizes are watched and not the page's.
  tileGrid_->installEventFilter(this);
  column->addWidget(chartCard());
  column->addWidget(timeSavedCard());

  PageFrame::fill(this, page);

  // Subscribed only now that every widget exists, since each callback goes straight into
  // refresh().
  storeSubscription_ = store_.daysChanged.connect([this] { refresh(); });
  writableSubscription_ = store_.writableChanged.connect([this] { refresh(); });
  noticeSubscription_ = store_.noticeChanged.connect([this] { refresh(); });
  speedSubscription_ = typingSpeed_.wordsPerMinuteChanged.connect([this](std::int64_t) { refresh(); });
  resetSubscription_ = reset_.changed.connect([this] { refresh(); });
  arrangeTiles();
  refresh();
}

// The store and the typing speed outlive the view, and their callbacks capture this, so they are
// disconnected here. The subscription on reset_ is left alone because reset_ is a member and goes
// away with the view.
StatsView::~StatsView() {
  store_.daysChanged.disconnect(storeSubscription_);
  store_.writableChanged.disconnect(writableSubscription_);
  store_.noticeChanged.disconnect(noticeSubscription_);
  typingSpeed_.wordsPerMinuteChanged.disconnect(speedSubscription_);
}

QWidget* StatsView::header() {
  QBoxLayout* row = nullptr;
  QWidget* block = stack(Qt::Horizontal, 12, &row);
  row->addWidget(
      page_parts::pageTitle("Stats", "How much you dictate with Quedra, counted on this computer."), 1);
  resetButton_ = new QPushButton(QString::fromUtf8("Reset Stats\u2026"));
  row->addWidget(resetButton_, 0, Qt::AlignTop);
  connect(resetButton_, &QPushButton::clicked, this, [this] { showConfirmation(); });
  return block;
}

QWidget* StatsView::rangeRow() {
  QBoxLayout* row = nullptr;
  QWidget* block = stack(Qt::Horizontal, 6, &row);
  for (StatsRange range : kStatsRanges) {
    auto* button = new QPushButton(text(title(range)));
    button->setFont(type::body());
    // A click on a checkable button toggles it, so clicking the selected range would uncheck it.
    // setRange() therefore refreshes even when the range is unchanged, and refresh() sets the
    // checked states again.
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    rangeButtons_[static_cast<int>(range)] = button;
    row->addWidget(button, 0, Qt::AlignVCenter);
    connect(button, &QPushButton::clicked, this, [this, range] { setRange(range); });
  }
  return block;
}

QWidget* StatsView::chartCard() {
  QBoxLayout* column = nullptr;
  QFrame* card = page_parts::surface(16, 12, &column);
  QBoxLayout* row = nullptr;
  QWidget* top = stack(Qt::Horizontal, 8, &row);
  row->addWidget(Brand::label("Per day", type::heading()), 1);
  measurePicker_ = new QComboBox;
  measurePicker_->setAccessibleName("Measure");
  for (StatsMeasure measure : kStatsMeasures) measurePicker_->addItem(text(title(measure)));
  measurePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(measurePicker_, 0, Qt::AlignVCenter);
  column->addWidget(top);
  chart_ = new StatsBarChart;
  column->addWidget(chart_);
  // Connected after the items are added: the first item moves the index from -1 to 0, and that
  // signal would otherwise reach refresh() while parts of the page are still missing. The rows are
  // in kStatsMeasures order, so a row number picks its measure directly; -1 means that no row is
  // selected.
  connect(measurePicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) setMeasure(kStatsMeasures[static_cast<std::size_t>(index)]);
  });
  return card;
}

QWidget* StatsView::timeSavedCard() {
  QBoxLayout* column = nullptr;
  QFrame* card = page_parts::surface(16, 8, &column);
  column->addWidget(Brand::label("How time saved is counted", type::heading()));
  column->addWidget(Brand::label(
      QString::fromUtf8("Time saved = words \u00F7 typing speed \u2212 minutes dictated, never below zero."),
      QApplication::font()));
  QBoxLayout* stepper = nullptr;
  QWidget* stepperRow = stack(Qt::Horizontal, 8, &stepper);
  speedLabel_ = Brand::label("", type::body(), Tone::ink, false);
  slower_ = new QPushButton(QString::fromUtf8("\u2212"));
  faster_ = new QPushButton("+");
  slower_->setAccessibleName("Decrease typing speed");
  faster_->setAccessibleName("Increase typing speed");
  for (QPushButton* button : {slower_, faster_}) button->setFixedWidth(32);
  stepper->addWidget(speedLabel_);
  stepper->addWidget(slower_);
  stepper->addWidget(faster_);
  stepper->addStretch(1);
  column->addWidget(stepperRow);
  column->addWidget(
      Brand::label("Change it to match how fast you type. Time saved is recalculated from your counts.",
                   type::secondary(), Tone::muted));
  // The stepper buttons only write the preference. Its change signal leads back to refresh(),
  // which updates the label, the figures and the buttons' enabled states.
  connect(slower_, &QPushButton::clicked, this, [this] {
    typingSpeed_.setWordsPerMinute(StatsSummary::steppedTypingSpeed(typingSpeed_.wordsPerMinute(), -1));
  });
  connect(faster_, &QPushButton::clicked, this, [this] {
    typingSpeed_.setWordsPerMinute(StatsSummary::steppedTypingSpeed(typingSpeed_.wordsPerMinute(), 1));
  });
  return card;
}

void StatsView::setRange(StatsRange range) {
  range_ = range;
  refresh();
}

void StatsView::setMeasure(StatsMeasure measure) {
  measure_ = measure;
  const int index = static_cast<int>(measure);
  // Serves callers in code as well as the picker. Setting the index emits the picker's signal,
  // which calls this method again; by then the index matches, so this check ends the loop. It
  // relies on each measure's enum value being its row number.
  if (measurePicker_->currentIndex() != index) measurePicker_->setCurrentIndex(index);
  refresh();
}

bool StatsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tileGrid_ && event->type() == QEvent::Resize) arrangeTiles();
  // The resize is only observed; passing it on lets the grid handle it as usual.
  return QWidget::eventFilter(watched, event);
}

void StatsView::arrangeTiles() {
  // Adaptive columns: as many as fit at least 130 wide, sharing the width equally.
  const int available = std::max(tileGrid_->width(), kTileMinimumWidth);
  // n columns need n * 130 + (n - 1) * 12, so one spacing is added to the width before dividing:
  // 555 gives 567 / 142 = 3 columns, while 556 gives 568 / 142 = 4.
  const int columns = std::max(1, (available + kTileSpacing) / (kTileMinimumWidth + kTileSpacing));
  // Most resizes leave the count alone and stop here. tileColumns_ starts at 0, which no computed
  // count equals, so the first call does place the tiles.
  if (columns == tileColumns_) return;
  tileColumns_ = columns;
  for (QWidget* tile : tiles_) tileLayout_->removeWidget(tile);
  // A QGridLayout's columnCount() does not shrink when widgets leave, and an empty column that
  // kept its stretch would still claim width. Going from four columns to two, the last two must
  // drop to 0.
  for (int column = 0; column < tileLayout_->columnCount(); ++column)
    tileLayout_->setColumnStretch(column, 0);
  for (std::size_t index = 0; index < tiles_.size(); ++index) {
    const int i = static_cast<int>(index);
    // Filled row by row: with three columns, index 4 lands in row 1, column 1.
    tileLayout_->addWidget(tiles_[index], i / columns, i % columns);
  }
  for (int column = 0; column < columns; ++column) tileLayout_->setColumnStretch(column, 1);
}

void StatsView::refresh() {
  const auto calendar = platform::Calendar::current();
  // The tiles and the chart are both computed from this one list, so they cover the same days.
  const auto days = StatsSummary::days(store_.days(), range_, now_(), calendar);
  const auto totals = StatsSummary::totals(days);
  const std::int64_t speed = typingSpeed_.wordsPerMinute();
  for (StatsMeasure measure : kStatsMeasures)
    tileValues_[static_cast<int>(measure)]->setText(
        QString::fromStdString(formatted(measure, StatsSummary::tileValue(totals, measure, speed))));
  chart_->setPoints(StatsSummary::chart(days, measure_, speed, calendar),
                    QString::fromStdString(StatsSummary::chartLabel(measure_, range_)));
  for (StatsRange range : kStatsRanges) {
    QPushButton* button = rangeButton(range);
    button->setChecked(range == range_);
    styleRangeButton(button, range == range_);
  }
  resetButton_->setEnabled(store_.canReset());
  warning_->setVisible(reset_.failed());
  notice_->setVisible(store_.notice().has_value());
  notice_->setMessage(text(store_.notice().value_or("")));
  // Looks at everything the store holds and not at the chosen range, so a range without dictations
  // does not bring up the line.
  emptyLine_->setVisible(store_.days().empty());
  speedLabel_->setText(QString::fromStdString(StatsSummary::typingSpeedLabel(speed)));
  // Each button is disabled at its end of the allowed range.
  slower_->setEnabled(speed > TypingSpeedPreference::kMinimum);
  faster_->setEnabled(speed < TypingSpeedPreference::kMaximum);
}

// Returns as soon as the box is open; the answer arrives later through the two connections below.
void StatsView::showConfirmation() {
  reset_.requestReset();
  confirmation_ = new QMessageBox(this);
  // The box deletes itself when closed, so confirmation_ has to be cleared in the finished handler
  // or it would be left dangling.
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->setIcon(QMessageBox::Warning);
  confirmation_->setText("Reset Stats?");
  confirmation_->setInformativeText(QString::fromUtf8(
      "Every count on this computer goes back to zero. This can\u2019t be undone. History and "
      "your typing speed are not changed."));
  QPushButton* confirm = confirmation_->addButton("Reset Stats", QMessageBox::DestructiveRole);
  QPushButton* cancel = confirmation_->addButton("Cancel", QMessageBox::RejectRole);
  // Cancel is the default, so pressing Enter does not erase the counts.
  confirmation_->setDefaultButton(cancel);
  // The action runs before the flag is cleared, so the model still sees the confirmation.
  connect(confirmation_, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
    if (button == confirm) reset_.confirmReset(store_);
  });
  // Also runs when the box is dismissed without a button click, such as with Escape, so the
  // confirming state is cleared in that case too.
  connect(confirmation_, &QMessageBox::finished, this, [this] {
    reset_.setConfirmingReset(false);
    confirmation_ = nullptr;
  });
  confirmation_->open();
}

}  // namespace quedra
