/*
 * Builds the searchable list of stored transcripts and the card of the selected one, and keeps
 * both in step with the store and the page model. Store changes and typing in the search field go
 * through visibleMayHaveChanged, which has the model reconcile its selection when the shown ids
 * differ and then rebuilds the list. Model changes and save problems go to refresh, which updates
 * the standing widgets and redraws just the detail card. Deletions run inside act, which holds
 * back the reaction to the store's signal until the model is done. The visible entries are
 * computed from the store and the search text whenever they are needed.
 */
#include "Quedra/ui/HistoryView.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include "Quedra/controller/HistoryRows.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/HistoryRowView.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageGlyphs.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {
namespace {

QWidget* metadata(const QString& label, const std::string& value) {
  QBoxLayout* column = nullptr;
  QWidget* block = stack(Qt::Vertical, 2, &column);
  column->addWidget(Brand::label(label, type::secondary(), Tone::muted));
  column->addWidget(Brand::label(text(value), type::body()));
  return block;
}

}  // namespace

HistoryView::HistoryView(HistoryStore& store, QWidget* parent)
    : HistoryView(store, makeGeneralPasteboard(), parent) {}

// The model keeps working with the pasteboard it is given here, so pasteboard_ is declared before
// model_: it is built first and destroyed last.
HistoryView::HistoryView(HistoryStore& store, std::unique_ptr<PasteboardWriting> pasteboard, QWidget* parent)
    : QWidget(parent),
      store_(store),
      pasteboard_(std::move(pasteboard)),
      model_(std::make_unique<HistoryPageModel>(*pasteboard_)) {
  QBoxLayout* column = nullptr;
  QWidget* page = stack(Qt::Vertical, 14, &column);

  QBoxLayout* header = nullptr;
  QWidget* headerRow = stack(Qt::Horizontal, 12, &header);
  header->addWidget(page_parts::pageTitle("History",
                                          "Your dictations, kept on this computer. Click an entry to copy "
                                          "it; right-click to delete it."),
                    1);
  deleteAll_ = new QPushButton(QString::fromUtf8("Delete All\u2026"));
  header->addWidget(deleteAll_, 0, Qt::AlignTop);
  column->addWidget(headerRow);

  // The wording is fixed here for the deleteFailed case, and refresh merely shows or hides the
  // line. deletionWarning must therefore return a text for deleteFailed, as the result is
  // dereferenced without a test.
  warning_ =
      page_parts::warningLine(text(*history_rows::deletionWarning(HistoryPageModel::Feedback::deleteFailed)));
  column->addWidget(warning_);
  notSaved_ = page_parts::warningLine("");
  column->addWidget(notSaved_);

  // searchRow hands the line edit back through search_, which must be set before the connections
  // below and before the first call of visible().
  column->addWidget(page_parts::searchRow("Search transcripts", &search_));

  QBoxLayout* contentLayout = nullptr;
  content_ = stack(Qt::Vertical, 14, &contentLayout);
  column->addWidget(content_);

  PageFrame::fill(this, page);

  connect(deleteAll_, &QPushButton::clicked, this, [this] { showConfirmation(); });
  connect(search_, &QLineEdit::textChanged, this, [this] { visibleMayHaveChanged(); });
  // While act is running this does nothing, since act calls visibleMayHaveChanged itself at its
  // end.
  storeSubscription_ = store_.entriesChanged.connect([this] {
    if (!acting_) visibleMayHaveChanged();
  });
  modelSubscription_ = model_->changed.connect([this] { refresh(); });
  // A save problem changes no row, so the notice is updated without rebuilding the list.
  saveProblemSubscription_ = store_.saveProblemChanged.connect([this] { refresh(); });

  // On screen: reconcile once, then draw.
  visibleIDs_.clear();
  // Records the starting ids, then reconciles without comparing, because visibleMayHaveChanged
  // would see no change between a freshly opened page and an empty list. If the model signals
  // during this step, refresh finds no rows and a null detailSlot_, and touches just the header
  // and the notices.
  for (const auto& entry : visible()) visibleIDs_.push_back(entry.id);
  model_->reconcileSelection(visible());
  rebuildContent();
}

// The callbacks capture this, so they must be gone before the members are. The store is held by
// reference and has to outlive the page.
HistoryView::~HistoryView() {
  store_.entriesChanged.disconnect(storeSubscription_);
  model_->changed.disconnect(modelSubscription_);
  store_.saveProblemChanged.disconnect(saveProblemSubscription_);
}

std::vector<HistoryEntry> HistoryView::visible() const {
  return HistoryPageModel::entries(store_.entries(), search_->text().toStdString());
}

// Compares ids in order, so a reordered list counts as changed just as a shorter one does. If
// typing another letter leaves the same matches, the selection is not reconciled, but the rows are
// still rebuilt because an entry's contents may differ under the same id.
void HistoryView::visibleMayHaveChanged() {
  const auto shown = visible();
  std::vector<platform::Uuid> ids;
  for (const auto& entry : shown) ids.push_back(entry.id);
  const bool changed = ids != visibleIDs_;
  visibleIDs_ = std::move(ids);
  if (changed) model_->reconcileSelection(shown);
  rebuildContent();
}

void HistoryView::act(const std::function<void()>& action) {
  // The store announces its change before the model has moved the selection; the page
  // follows the list once the model is done.
  acting_ = true;
  action();
  acting_ = false;
  visibleMayHaveChanged();
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rebuilds only when the width crosses the split. With the split at 720, going from 700 to 719
  // changes nothing, while going from 719 to 720 moves the detail card beside the list.
  if ((width() >= history_rows::kSplitWidth) != sideBySide_) rebuildContent();
}

// Replaces everything below the search field. rows_ and detailSlot_ do not own their widgets, so
// they are reset together with the layout that held them; refresh would otherwise work on widgets
// from the previous build.
void HistoryView::rebuildContent() {
  QLayout* layout = content_->layout();
  page_parts::clear(layout);
  rows_.clear();
  detailSlot_ = nullptr;
  sideBySide_ = width() >= history_rows::kSplitWidth;
  const auto shown = visible();
  // The store is tested before the search result, so a search typed into an empty History still
  // says that there are no dictations, not that none match.
  if (store_.entries().empty()) {
    layout->addWidget(
        emptyState("No dictations yet", "Completed dictations will appear here as text. No audio is saved."));
  } else if (shown.empty()) {
    layout->addWidget(emptyState("No matching dictations", "Try another search to find a transcript."));
  } else {
    QBoxLayout* list = nullptr;
    QWidget* listContent = stack(Qt::Vertical, 0, &list);
    // Copying leaves the store alone and goes straight to the model. Deleting changes the store
    // and goes through act; visible() is evaluated at the click, so the model gets the list as it
    // stood just before the deletion.
    const HistoryRowView::Actions actions{
        [this](const HistoryEntry& entry) { model_->selectAndCopy(entry); },
        [this](const HistoryEntry& entry) { act([&] { model_->deleteEntry(entry, store_, visible()); }); },
    };
    for (const auto& entry : shown) {
      rows_.push_back(new HistoryRowView(entry, actions));
      list->addWidget(rows_.back());
      list->addWidget(page_parts::divider());
    }
    list->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(listContent);
    // The fixed height makes a long History scroll inside its card. Stacked, the list is lower to
    // leave room for the detail card beneath it.
    scroll->setFixedHeight(sideBySide_ ? 420 : 220);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFrameShape(QFrame::NoFrame);
    QBoxLayout* arrangement = nullptr;
    QWidget* both = stack(sideBySide_ ? Qt::Horizontal : Qt::Vertical, sideBySide_ ? 16 : 14, &arrangement);
    if (sideBySide_) scroll->setFixedWidth(260);
    auto* listCard = new QFrame;
    Brand::mark(listCard, "brandSurface");
    auto* cardLayout = new QVBoxLayout(listCard);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->addWidget(scroll);
    arrangement->addWidget(listCard, 0, Qt::AlignTop);
    QBoxLayout* slot = nullptr;
    // Left empty here; the refresh at the end fills it.
    detailSlot_ = stack(Qt::Vertical, 0, &slot);
    arrangement->addWidget(detailSlot_, 1, Qt::AlignTop);
    layout->addWidget(both);
  }
  refresh();
}

// Brings the existing widgets in line with the model and the store without touching the list's
// structure, so the scroll position survives a click on a row.
void HistoryView::refresh() {
  deleteAll_->setVisible(!store_.entries().empty());
  warning_->setVisible(history_rows::deletionWarning(model_->feedback()).has_value());
  notSaved_->setVisible(store_.saveProblem().has_value());
  notSaved_->setMessage(text(store_.saveProblem().value_or("")));
  for (HistoryRowView* row : rows_) row->setSelected(model_->selectedID() == row->entry().id);
  if (!detailSlot_) return;
  // The old card is removed first, so at most the current selection has one. If the selected entry
  // is not among the visible ones, the slot stays empty.
  page_parts::clear(detailSlot_->layout());
  for (const auto& entry : visible())
    if (model_->selectedID() == entry.id) detailSlot_->layout()->addWidget(detail(entry));
}

QWidget* HistoryView::emptyState(const QString& title, const QString& message) {
  QBoxLayout* column = nullptr;
  QFrame* card = page_parts::surface(16, 8, &column);
  QBoxLayout* titleRow = nullptr;
  QWidget* titleBlock = stack(Qt::Horizontal, 6, &titleRow);
  titleRow->addWidget(page_glyphs::mutedGlyph("clock.arrow.circlepath", 16));
  titleRow->addWidget(Brand::label(title, type::heading()), 1);
  column->addWidget(titleBlock);
  column->addWidget(Brand::label(message, type::body(), Tone::muted));
  return card;
}

QWidget* HistoryView::detail(const HistoryEntry& entry) {
  QBoxLayout* column = nullptr;
  QFrame* card = page_parts::surface(16, 14, &column);
  QBoxLayout* top = nullptr;
  QWidget* topBlock = stack(Qt::Vertical, 8, &top);
  QBoxLayout* heading = nullptr;
  QWidget* headingRow = stack(Qt::Horizontal, 8, &heading);
  heading->addWidget(Brand::label("Transcript", type::heading()), 1);
  auto* remove = new QPushButton("Delete");
  remove->setAccessibleName("Delete this transcript");
  // The entry belongs to a temporary list in refresh that is gone by the time the button is
  // clicked, so the handler keeps its own copy.
  const HistoryEntry target = entry;
  connect(remove, &QPushButton::clicked, this,
          [this, target] { act([&] { model_->deleteEntry(target, store_, visible()); }); });
  heading->addWidget(remove);
  top->addWidget(headingRow);
  // A successful copy gets a check mark, another feedback with a text is shown as a warning, and
  // feedback without one adds no line.
  if (const auto feedback = history_rows::copyFeedback(model_->feedback())) {
    if (model_->feedback() == HistoryPageModel::Feedback::copied) {
      QBoxLayout* copied = nullptr;
      QWidget* copiedRow = stack(Qt::Horizontal, 4, &copied);
      copied->addWidget(page_glyphs::mutedGlyph("checkmark", 12));
      copied->addWidget(Brand::label(text(*feedback), type::secondary()), 1);
      top->addWidget(copiedRow);
    } else {
      top->addWidget(page_parts::warningLine(text(*feedback)));
    }
  }
  column->addWidget(topBlock);

  QBoxLayout* meta = nullptr;
  QWidget* metaBlock = stack(Qt::Vertical, 8, &meta);
  meta->addWidget(metadata("Time", history_rows::detailDate(entry)));
  meta->addWidget(metadata("Destination app", history_rows::destination(entry)));
  meta->addWidget(metadata("Words", history_rows::words(entry)));
  meta->addWidget(metadata("Recording duration", history_rows::duration(entry)));
  meta->addWidget(metadata("Model", history_rows::model(entry)));
  column->addWidget(metaBlock);
  column->addWidget(page_parts::divider());
  QLabel* full = Brand::label(text(entry.text), type::body());
  full->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A word longer than the card is cut rather than widening the page.
  full->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(full);
  return card;
}

// open() returns at once, so the answer arrives later through the two signals: buttonClicked
// first, then finished, which also comes when the box is dismissed.
void HistoryView::showConfirmation() {
  model_->setConfirmingDeleteAll(true);
  confirmation_ = new QMessageBox(this);
  confirmation_->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_->setIcon(QMessageBox::Warning);
  confirmation_->setText("Delete all History?");
  confirmation_->setInformativeText(
      QString::fromUtf8("Every transcript saved on this computer will be deleted. This can\u2019t be undone. "
                        "Stats are not changed."));
  QPushButton* confirm = confirmation_->addButton("Delete All", QMessageBox::DestructiveRole);
  QPushButton* cancel = confirmation_->addButton("Cancel", QMessageBox::RejectRole);
  // Pressing Enter cancels, and so does Escape, because Cancel is the one button with the reject
  // role.
  confirmation_->setDefaultButton(cancel);
  // The action runs before the flag is cleared, so the model still sees the confirmation.
  connect(confirmation_, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
    if (button == confirm) act([this] { model_->confirmDeleteAll(store_); });
  });
  connect(confirmation_, &QMessageBox::finished, this, [this] {
    // The box deletes itself after closing, so the pointer is cleared here and confirmation()
    // returns null from then on.
    model_->setConfirmingDeleteAll(false);
    confirmation_ = nullptr;
  });
  confirmation_->open();
}

}  // namespace quedra
