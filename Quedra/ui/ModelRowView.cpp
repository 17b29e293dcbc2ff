/*
 * Builds one model's card once, with every part it may need, and lets render() show, hide and fill
 * those parts from the controller. Clicks change the controller or showingDetails_; apart from the
 * details toggle, the handlers don't redraw the card themselves, so the owner has to call render()
 * when the controller changes. Whether the model is cached is asked of LocalSpeech anew on each
 * render.
 */
#include "Quedra/ui/ModelRowView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ModelLoading.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {
namespace {

// Three capsules 16 x 5, filled in ink up to the rating's position, hairline after it.
class RatingSteps : public QWidget {
 public:
  // Three capsules of 16 and two gaps of 3 make a width of 54.
  explicit RatingSteps(int position) : position_(position) { setFixedSize(3 * 16 + 2 * 3, 5); }

 protected:
  // The capsules start at 0, 19 and 38, a step of 16 + 3, and the last ends at 54. The palette is
  // read at each paint, so a repaint after a change between light and dark picks the right
  // colours.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool dark = Brand::isDark(QApplication::palette());
    const auto steps = model_rows::ratingSteps(position_);
    for (int k = 0; k < 3; ++k) {
      painter.setBrush((steps[k] ? Brand::Swatch::ink : Brand::Swatch::hairline).color(dark));
      painter.drawRoundedRect(QRectF(k * 19, 0, 16, 5), 2.5, 2.5);
    }
  }

 private:
  int position_;
};

}  // namespace

// The order of the calls matters: the rating rows must exist before arrangeRatings() places them,
// and render() comes last because it touches nearly every widget made here.
ModelRowView::ModelRowView(Controller& controller, SupportedModel entry, QWidget* parent)
    : QWidget(parent), controller_(controller), entry_(std::move(entry)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QBoxLayout* card = nullptr;
  outer->addWidget(page_parts::surface(12, 8, &card));

  QBoxLayout* title = nullptr;
  QWidget* titleLine = stack(Qt::Horizontal, 8, &title);
  title->addWidget(Brand::label(text(entry_.title), type::heading()), 1, Qt::AlignTop);
  title->addWidget(stateControl(), 0, Qt::AlignTop);
  card->addWidget(titleLine);

  speedRow_ = ratingRow("Speed", text(rawValue(entry_.speedRating)), static_cast<int>(entry_.speedRating));
  accuracyRow_ =
      ratingRow("Accuracy", text(rawValue(entry_.accuracyRating)), static_cast<int>(entry_.accuracyRating));
  auto* ratings = new QWidget;
  ratings_ = new QBoxLayout(QBoxLayout::LeftToRight, ratings);
  ratings_->setContentsMargins(0, 0, 0, 0);
  arrangeRatings(false);
  card->addWidget(ratings);
  size_ = Brand::label("", type::secondary(), Tone::muted);
  card->addWidget(size_);
  card->addWidget(Brand::label(text(entry_.languageNote), type::secondary(), Tone::muted));

  QBoxLayout* language = nullptr;
  language_ = stack(Qt::Horizontal, 8, &language);
  language->addWidget(Brand::label("Language", type::body(), Tone::ink, false));
  languagePicker_ = new QComboBox;
  languagePicker_->addItem("English", "en");
  languagePicker_->addItem("Auto-detect", "");
  // The item data is what gets stored: "en" for English, an empty string for Auto-detect. While
  // render() sets the index, rendering_ keeps the handler from writing back to the controller.
  connect(languagePicker_, &QComboBox::activated, this, [this](int index) {
    if (!rendering_) controller_.language.set(languagePicker_->itemData(index).toString().toStdString());
  });
  language->addWidget(languagePicker_);
  language->addStretch();
  card->addWidget(language_);

  progress_ = new QProgressBar;
  progress_->setTextVisible(false);
  card->addWidget(progress_);
  // What the loader is doing now (fetching, checking, converting), under the bar.
  progressLine_ = Brand::label("", type::secondary(), Tone::muted);
  card->addWidget(progressLine_);
  failure_ = new BrandWarning("");
  card->addWidget(failure_);
  card->addWidget(reconversionRow());

  detailsToggle_ = new QPushButton;
  Brand::mark(detailsToggle_, "plain");
  detailsToggle_->setAccessibleName(text("Details for " + entry_.title));
  QBoxLayout* toggle = nullptr;
  QWidget* toggleLabel = stack(Qt::Horizontal, 4, &toggle);
  toggle->addWidget(Brand::label("Details", type::body(), Tone::muted, false));
  detailsMark_ = page_parts::symbolLabel("chevron.right", Tone::muted, 12);
  toggle->addWidget(detailsMark_);
  auto* toggleLayout = new QHBoxLayout(detailsToggle_);
  toggleLayout->setContentsMargins(0, 0, 0, 0);
  toggleLayout->addWidget(toggleLabel);
  // A push button takes its size hint from its own text and icon, not from a layout inside it.
  // This button has no text, so its size is fixed to that of the label row it holds.
  detailsToggle_->setFixedSize(toggleLabel->sizeHint());
  connect(detailsToggle_, &QPushButton::clicked, this, [this] {
    showingDetails_ = !showingDetails_;
    render();
  });
  card->addWidget(detailsToggle_);

  QBoxLayout* details = nullptr;
  details_ = stack(Qt::Vertical, 4, &details);
  // The size and language lines stand above the toggle already.
  for (const std::string* line : {&entry_.tendencies, &entry_.speed, &entry_.memoryCost})
    details->addWidget(Brand::label(text(*line), type::secondary(), Tone::muted));
  card->addWidget(details_);
  render();
}

// Builds both faces of the control, the active mark and the use button, side by side in one row.
// render() shows exactly one of them.
QWidget* ModelRowView::stateControl() {
  QBoxLayout* control = nullptr;
  QWidget* widget = stack(Qt::Horizontal, 0, &control);
  QBoxLayout* active = nullptr;
  active_ = stack(Qt::Horizontal, 4, &active);
  activeIcon_ = page_parts::symbolLabel("circle.dotted", Tone::ink, 14);
  active->addWidget(activeIcon_);
  QFont medium = type::body();
  medium.setWeight(QFont::Medium);
  activeLabel_ = Brand::label("", medium, Tone::ink, false);
  active->addWidget(activeLabel_);
  control->addWidget(active_);

  use_ = new QPushButton;
  // load() takes no model argument, so the choice has to be stored before the call.
  connect(use_, &QPushButton::clicked, this, [this] {
    controller_.model.set(entry_.id);
    controller_.models().load();
  });
  control->addWidget(use_);
  return widget;
}

// The row is hidden or shown as a whole through reconversion_. convertAgain() takes no model
// either; render() shows the row only on the card of the loaded model, which ties the button to
// that model.
QWidget* ModelRowView::reconversionRow() {
  QBoxLayout* row = nullptr;
  reconversion_ = stack(Qt::Horizontal, 8, &row);
  row->addWidget(Brand::label("Converted by an earlier version of Quedra. Converting it again makes the "
                              "last words of a dictation more accurate.",
                              type::secondary(), Tone::muted),
                 1);
  convertAgain_ = new QPushButton("Convert again");
  convertAgain_->setAccessibleName(text("Convert " + entry_.title + " again"));
  connect(convertAgain_, &QPushButton::clicked, this, [this] { controller_.models().convertAgain(); });
  row->addWidget(convertAgain_, 0, Qt::AlignTop);
  return reconversion_;
}

// The position goes to the capsules and the value is the same rating in words; the stretch at the
// end keeps the three parts together on the left.
QWidget* ModelRowView::ratingRow(const QString& label, const QString& value, int position) {
  QBoxLayout* row = nullptr;
  QWidget* widget = stack(Qt::Horizontal, 6, &row);
  row->addWidget(Brand::label(label, type::secondary(), Tone::muted, false));
  row->addWidget(new RatingSteps(position), 0, Qt::AlignVCenter);
  row->addWidget(Brand::label(value, type::secondary(), Tone::ink, false));
  row->addStretch();
  return widget;
}

// Empties the layout and fills it again. Only the layout items are deleted, among them the old
// stretch, which would otherwise pile up with each change; the two rows stay. The stretch is added
// only side by side, to keep the rows at the left.
void ModelRowView::arrangeRatings(bool stacked) {
  stacked_ = stacked;
  while (ratings_->count() > 0) delete ratings_->takeAt(0);
  ratings_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  ratings_->setSpacing(stacked ? 6 : 14);
  ratings_->addWidget(speedRow_);
  ratings_->addWidget(accuracyRow_);
  if (!stacked) ratings_->addStretch();
}

void ModelRowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Side by side while both lines fit at their ideal width inside the card's padding.
  const int needed = speedRow_->sizeHint().width() + 14 + accuracyRow_->sizeHint().width() + 2 * 12;
  // Rows of 150 and 160 need 150 + 14 + 160 + 24 = 348, so 347 stacks them and 348 does not. The
  // 14 and 12 repeat the spacing in arrangeRatings() and the card's padding and must change with
  // them. The sum doesn't depend on the present arrangement, so the card can't flip back and forth
  // at one width.
  const bool stacked = event->size().width() < needed;
  if (stacked != stacked_) arrangeRatings(stacked);
}

ModelRowState ModelRowView::state() const { return stateFor(LocalSpeech::isCached(entry_.id)); }

// Takes the cache answer as an argument so that render() asks once and uses the same answer for
// the state, the button, the failure line and the size line. The loading phase counts as in use
// for every card, since it doesn't say which model is loading; the chosen model is passed along to
// tell the cards apart.
ModelRowState ModelRowView::stateFor(bool cached) const {
  const bool inUse =
      controller_.loadedModel() == entry_.id || controller_.phase() == ControllerPhase::loading;
  return model_rows::state(controller_.model(), entry_.id, cached, inUse);
}

void ModelRowView::render() {
  rendering_ = true;
  const bool cached = LocalSpeech::isCached(entry_.id);
  const ModelRowState current = stateFor(cached);
  const bool isActive = current == ModelRowState::active;
  // Loading is a phase of the whole controller, so only the active card may show it.
  const bool loading = isActive && controller_.phase() == ControllerPhase::loading;
  active_->setVisible(isActive);
  use_->setVisible(!isActive);
  // The filled check mark appears once this model is the loaded one; until then the circle stays
  // dotted.
  page_parts::setSymbol(activeIcon_,
                        controller_.loadedModel() == entry_.id ? "checkmark.circle.fill" : "circle.dotted",
                        Tone::ink, 14);
  activeLabel_->setText(text(model_rows::activeLabel(loading, cached, controller_.status())));
  // A failure line is held back while a load runs, and the button title below depends on whether
  // there is one.
  const auto failure =
      loading ? std::nullopt : model_rows::failureLine(controller_.loadFailure(), entry_.id, cached);
  use_->setText(text(model_rows::buttonTitle(cached, failure.has_value())));
  failure_->setVisible(failure.has_value());
  // The engine pointer is tested before it is asked, as it can be null.
  reconversion_->setVisible(!loading && controller_.loadedModel() == entry_.id && controller_.engine &&
                            controller_.engine->needsConversionAgain());
  if (failure) failure_->setMessage(text(*failure));
  size_->setText(text(model_rows::sizeLine(entry_, cached)));
  language_->setVisible(model_rows::showsLanguagePicker(current, entry_.id));
  // Index 1 is Auto-detect, the entry whose data is the empty string.
  languagePicker_->setCurrentIndex(controller_.language().empty() ? 1 : 0);
  progress_->setVisible(loading);
  progressLine_->setVisible(loading);
  if (loading) progressLine_->setText(text(controller_.status()));
  // The bar counts in thousandths: a fraction of 0.425 gives 425. Without a fraction, the range 0
  // to 0 makes Qt show a busy bar.
  if (const auto fraction = controller_.loadProgress()) {
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(*fraction * 1000));
  } else {
    progress_->setRange(0, 0);  // indeterminate
  }
  page_parts::setSymbol(detailsMark_, showingDetails_ ? "chevron.down" : "chevron.right", Tone::muted, 12);
  details_->setVisible(showingDetails_);
  rendering_ = false;
}

}  // namespace quedra
