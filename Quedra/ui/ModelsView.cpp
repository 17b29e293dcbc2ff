/*
 * Builds the page once, with one ModelRowView for each supported model, and refreshes all of it
 * from the controller through render(). That runs at the end of construction, on the controller's
 * changed signal and when the window becomes active. The cards redraw only through this page or
 * their own details toggle, so a change in the controller reaches them from here.
 */
#include "Quedra/ui/ModelsView.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ModelRows.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/ModelRowView.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {

ModelsView::ModelsView(Controller& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  QBoxLayout* column = nullptr;
  QWidget* content = stack(Qt::Vertical, 16, &column);
  column->addWidget(page_parts::pageTitle(
      "Models", "Choose the model Quedra dictates with. Ratings come from Quedra's recorded evaluations."));
  notice_ = new BrandWarning("");
  column->addWidget(notice_);

  QBoxLayout* cards = nullptr;
  cards_ = stack(Qt::Vertical, 16, &cards);
  for (const auto& entry : SupportedModels::all()) {
    // The layout gives the card a Qt parent, which deletes it; rows_ only refers to it.
    rows_.push_back(new ModelRowView(controller_, entry));
    cards->addWidget(rows_.back());
  }
  column->addWidget(cards_);

  QBoxLayout* memory = nullptr;
  memory_ = stack(Qt::Vertical, 4, &memory);
  memoryLine_ = Brand::label("", type::body());
  memory->addWidget(memoryLine_);
  memory->addWidget(
      Brand::label("Live total memory of the Quedra app, loaded model included \u2014 not an exact "
                   "model-only allocation, and separate from download size.",
                   type::secondary(), Tone::muted));
  column->addWidget(memory_);
  column->addWidget(
      Brand::label("Models download once. Audio is processed on this computer. The loaded model stays "
                   "in memory for faster repeat use.",
                   type::secondary(), Tone::muted));
  column->addWidget(
      Brand::label("Ratings and speeds come from Quedra's recorded evaluations. Rare empties show "
                   "\u201CNo speech detected\u201D.",
                   type::secondary(), Tone::muted));

  PageFrame::fill(this, content);
  // Connected after the widgets are built, since render() uses all of them.
  subscription_ = controller_.changed.connect([this] { render(); });
  render();
}

// The slot captures this, so it must be disconnected before the page goes; the controller has to
// outlive the page.
ModelsView::~ModelsView() { controller_.changed.disconnect(subscription_); }

bool ModelsView::event(QEvent* event) {
  // A set converted or removed from the command line shows when the user comes back.
  if (event->type() == QEvent::WindowActivate) render();
  return QWidget::event(event);
}

void ModelsView::render() {
  const auto notice = model_rows::notice(controller_.model());
  notice_->setVisible(notice.has_value());
  if (notice) notice_->setMessage(QString::fromStdString(*notice));
  // Disabling the container disables the controls in every card, so no other model can be chosen
  // from here until the controller is idle again.
  cards_->setEnabled(controller_.phase() == ControllerPhase::idle);
  for (ModelRowView* row : rows_) row->render();
  const auto& reading = controller_.appMemory();
  // Without a reading the whole block is hidden, its explanation included, and the old text stays
  // unseen.
  memory_->setVisible(reading.has_value());
  if (reading) memoryLine_->setText(QString::fromStdString(model_rows::memoryLine(*reading)));
}

}  // namespace quedra
