/*
 * Keeps a combo box in step with the microphone preference. A change in the connected inputs or in
 * the preference leads to render(), which refills options_ and the picker in the same order. A
 * user's pick goes the other way, as an index into options_, to controller_.microphones().
 * resizeEvent() decides between a row and a column, and arrange() lays the widgets out again.
 */
#include "Quedra/ui/MicrophonePicker.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/SettingsCards.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {
namespace {

constexpr int kPickerMinimumWidth = 120;

}  // namespace

MicrophonePicker::MicrophonePicker(Controller& controller, MicrophonePreference& preference, QWidget* parent)
    : QWidget(parent), controller_(controller), preference_(preference) {
  label_ =
      page_parts::twoLineLabel("Microphone", "Quedra only. This computer's input setting stays as it is.",
                               Brand::Tone::muted, nullptr);
  picker_ = new QComboBox;
  picker_->setAccessibleName("Microphone");
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Its ideal width is its longest entry's, but a narrow row may shrink it (the chosen
  // entry's title is then shown whole below it), so a long device name never pushes the
  // page wider than the window.
  picker_->setMinimumWidth(kPickerMinimumWidth);
  chosenTitle_ = Brand::label("", Brand::WindowType::secondary());
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 0, 0, 0);
  arrange(false);

  // The index is valid for options_ only because render() adds one picker entry per option, in
  // order; the bounds check covers -1 and an outdated index.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (rendering_ || index < 0 || index >= static_cast<int>(options_.size())) return;
    controller_.microphones().choose(options_[static_cast<std::size_t>(index)].choice);
  });
  controllerSubscription_ = controller_.connectedInputDevices.subscribe([this](const auto&) { render(); });
  preferenceSubscription_ = preference_.subscribe([this](const MicrophoneChoice&) { render(); });
  // The controller lets its preferences go before its windows.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { detachFromPreference(); });
}

// Runs at aboutToQuit and again from the destructor. The -1 marks the subscription as ended, so
// the second call returns before it touches preference_, which may be gone by then.
void MicrophonePicker::detachFromPreference() {
  if (preferenceSubscription_ < 0) return;
  preference_.unsubscribe(preferenceSubscription_);
  preferenceSubscription_ = -1;
}

MicrophonePicker::~MicrophonePicker() {
  controller_.connectedInputDevices.unsubscribe(controllerSubscription_);
  detachFromPreference();
}

void MicrophonePicker::render() {
  rendering_ = true;
  options_ = MicrophoneChoice::options(controller_.connectedInputDevices(), preference_.choice());
  picker_->clear();
  for (const auto& option : options_) picker_->addItem(QString::fromStdString(option.title));
  const auto selected = settings_cards::selectedOption(options_, preference_.choice());
  // With no matching option the index is -1, which leaves the picker without a current entry, and
  // the title becomes empty.
  picker_->setCurrentIndex(selected ? static_cast<int>(*selected) : -1);
  chosenTitle_->setText(selected ? QString::fromStdString(options_[*selected].title) : QString());
  rendering_ = false;
  // Same arrangement as before, run again because the new title decides whether chosenTitle_
  // shows.
  arrange(narrow_);
}

void MicrophonePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Side by side while the label, the spacing and the picker at its ideal width fit.
  const int needed = label_->sizeHint().width() + 12 + picker_->sizeHint().width();
  // With a label of 300 and a picker of 200, 300 + 12 + 200 = 512: a width of 512 stays side by
  // side, 511 stacks. The 12 has to match the spacing in arrange().
  const bool narrow = event->size().width() < needed;
  if (narrow != narrow_) arrange(narrow);
}

// Deleting the items taken from the layout frees only the layout items; the widgets live on and
// are added again.
void MicrophonePicker::arrange(bool narrow) {
  narrow_ = narrow;
  while (layout_->count() > 0) delete layout_->takeAt(0);
  if (narrow) {
    layout_->setDirection(QBoxLayout::TopToBottom);
    layout_->setSpacing(8);
    layout_->addWidget(label_);
    layout_->addWidget(picker_);
    layout_->addWidget(chosenTitle_);
    chosenTitle_->setVisible(!chosenTitle_->text().isEmpty());
  } else {
    layout_->setDirection(QBoxLayout::LeftToRight);
    layout_->setSpacing(12);
    layout_->addWidget(label_, 1);
    layout_->addWidget(picker_, 0, Qt::AlignVCenter);
    chosenTitle_->hide();
  }
}

}  // namespace quedra
