/*
 * Builds the vocabulary page and keeps it in step with its page model and the store. Typing and
 * clicks go to the model; changes come back through four subscriptions, three of which rebuild the
 * whole list while the save-problem one refreshes just the fields, button and warning.
 * rebuildList() builds a row for each visible entry in the form the model names, then runs
 * refresh() and arrange(). Because a rebuild replaces the rows, the text of an edit in progress is
 * kept in the model, not in the widgets.
 */
#include "Quedra/ui/VocabularyView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageGlyphs.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"
#include "Quedra/ui/VocabularyPhraseFields.hpp"

namespace quedra {
namespace {

// The page's padding on both sides (PageFrame) and the list card's margins.
constexpr int kPagePadding = 48;
// The sum of the card's left and right margins of 10 set in rebuildList(); the two must change
// together.
constexpr int kListPadding = 20;

// Writes only when the text differs. QLineEdit::setText moves the cursor to the end and a changed
// text emits textChanged, so an unconditional write would disturb someone typing in the middle of
// a field.
void setText(QLineEdit* field, const std::string& value) {
  if (field->text().toStdString() != value) field->setText(text(value));
}

QLabel* entryText(const std::string& value) {
  QLabel* label = Brand::label(text(value), type::monospacedBody());
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QWidget* actionRow(QPushButton* first, QPushButton* second) {
  QBoxLayout* row = nullptr;
  QWidget* block = stack(Qt::Horizontal, 8, &row);
  row->addStretch(1);
  row->addWidget(first);
  row->addWidget(second);
  return block;
}

}  // namespace

// The widgets come first, then their signals, then the subscriptions. The closing rebuildList()
// does the first fill and needs the list, add fields, button and warning to exist, since it
// reaches them through refresh() and arrange().
VocabularyView::VocabularyView(VocabularyStore& store, QWidget* parent)
    : QWidget(parent), store_(store), model_(std::make_unique<VocabularyPageModel>(store)) {
  QBoxLayout* column = nullptr;
  QWidget* page = stack(Qt::Vertical, 14, &column);

  column->addWidget(page_parts::pageTitle("Vocabulary",
                                          "Matched phrases ignore capitalization; replacements keep your "
                                          "exact spelling. Entries apply to every model."));

  column->addWidget(page_parts::searchRow("Search phrases or replacements", &search_));

  QBoxLayout* listLayout = nullptr;
  list_ = stack(Qt::Vertical, 10, &listLayout);
  column->addWidget(list_);

  warning_ = page_parts::warningLine("");
  column->addWidget(warning_);
  column->addWidget(page_parts::divider());

  auto* addArea = new QWidget;
  // The fields follow the page's width (arrange()); were the row to set the page's minimum,
  // the row of a wider window would hold a narrowed page wider than the window until later
  // layout passes took it away level by level.
  addArea->setSizePolicy(QSizePolicy::Ignored, addArea->sizePolicy().verticalPolicy());
  addLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, addArea);
  addLayout_->setContentsMargins(0, 0, 0, 0);
  addLayout_->setSpacing(8);
  addFields_ = new VocabularyPhraseFields;
  addButton_ = new QPushButton("Add");
  addLayout_->addWidget(addFields_);
  addLayout_->addWidget(addButton_, 0, Qt::AlignVCenter);
  addLayout_->addStretch(1);
  column->addWidget(addArea);

  PageFrame::fill(this, page)->installEventFilter(this);

  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& query) { model_->setQuery(query.toStdString()); });
  // The button is updated right here, so it follows each keystroke whether or not the model
  // announces the change.
  connect(addFields_->phrase(), &QLineEdit::textChanged, this, [this](const QString& typed) {
    model_->setNewSource(typed.toStdString());
    addButton_->setEnabled(model_->canAdd());
  });
  connect(addFields_->replacement(), &QLineEdit::textChanged, this, [this](const QString& typed) {
    model_->setNewReplacement(typed.toStdString());
    addButton_->setEnabled(model_->canAdd());
  });
  // Return in the replacement field adds even while the button is disabled, so blank
  // fields show the store's refusal.
  connect(addFields_->replacement(), &QLineEdit::returnPressed, this, [this] { model_->add(); });
  connect(addButton_, &QPushButton::clicked, this, [this] { model_->add(); });

  entriesSubscription_ = store_.entriesChanged.connect([this] { rebuildList(); });
  pendingSubscription_ = store_.pendingDeletionChanged.connect([this] { rebuildList(); });
  // A save problem leaves the list alone, so the fields of an entry being edited keep their cursor
  // and focus while the warning appears.
  saveProblemSubscription_ = store_.saveProblemChanged.connect([this] { refresh(); });
  modelSubscription_ = model_->changed.connect([this] { rebuildList(); });
  rebuildList();
}

// The store outlives the view and its handlers capture `this`, so they must be removed here.
// model_ is still alive at this point, as members are destroyed after the destructor's body.
VocabularyView::~VocabularyView() {
  store_.entriesChanged.disconnect(entriesSubscription_);
  store_.pendingDeletionChanged.disconnect(pendingSubscription_);
  store_.saveProblemChanged.disconnect(saveProblemSubscription_);
  model_->changed.disconnect(modelSubscription_);
}

bool VocabularyView::eventFilter(QObject* watched, QEvent* event) {
  // The frame's resize, seen before the frame handles it: restacked first, the fields are
  // laid out in their new arrangement in the same pass that sizes the page.
  if (event->type() == QEvent::Resize) arrange();
  // The base filter returns false, so the frame still receives its resize.
  return QWidget::eventFilter(watched, event);
}

// Works from the view's own width, less the paddings, in two steps: first whether the button
// stands beside the add fields, then whether each pair of fields stands in a row. At a width of
// 468, 420 is available and the button goes beside the fields; if it is 80 wide, the fields get
// 420 - 8 - 80 = 332, enough for their 330 wide row. At 467 the button drops below and the fields
// get the full 419.
void VocabularyView::arrange() {
  const int available = width() - kPagePadding;
  addInRow_ = available >= kAddRowWidth;
  addLayout_->setDirection(addInRow_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  addLayout_->setAlignment(addButton_, addInRow_ ? Qt::AlignVCenter : Qt::AlignRight);
  addFields_->arrange(addInRow_ ? available - 8 - addButton_->sizeHint().width() : available);
  // The edited entry sits inside the card, so its fields have 20 less: they stand in a row from a
  // view width of 398 (398 - 48 - 20 = 330).
  if (editFields_) editFields_->arrange(available - kListPadding);
}

// Replaces the list's contents with either the model's message or a card of rows. It runs on every
// change of the entries, the pending deletion or the model, so nothing may be kept only in a row's
// widgets.
void VocabularyView::rebuildList() {
  QLayout* layout = list_->layout();
  page_parts::clear(layout);
  // The old edit fields belonged to a row just cleared. The pointer must be null before arrange()
  // runs; editingRow() sets it again if an entry is still being edited.
  editFields_ = nullptr;
  if (const auto message = model_->listMessage()) {
    layout->addWidget(Brand::label(text(*message), type::secondary(), Tone::muted));
  } else {
    auto* card = new QFrame;
    Brand::mark(card, "brandSurface");
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(0);
    bool first = true;
    for (const auto& entry : model_->visible()) {
      // Dividers go between rows only: three entries get two.
      if (!first) rows->addWidget(page_parts::divider());
      first = false;
      rows->addWidget(row(entry));
    }
    layout->addWidget(card);
  }
  refresh();
  // New edit fields start out in a row, so they need arranging for the current width even though
  // no resize took place.
  arrange();
}

// Copies the model's state into the widgets outside the list. The warning's message is set only
// when there is one; otherwise the line is hidden with its former text.
void VocabularyView::refresh() {
  setText(search_, model_->query());
  setText(addFields_->phrase(), model_->newSource());
  setText(addFields_->replacement(), model_->newReplacement());
  addButton_->setEnabled(model_->canAdd());
  const auto warning = model_->warning();
  warning_->setVisible(warning.has_value());
  if (warning) warning_->setMessage(text(*warning));
}

// Picks the builder for the entry's form and gives all three the same vertical padding. A builder
// must return a widget that has a layout, and a new RowForm needs a case here, because `shown` is
// used right after the switch.
QWidget* VocabularyView::row(const VocabularyEntry& entry) {
  QWidget* shown = nullptr;
  switch (model_->rowForm(entry)) {
    case VocabularyPageModel::RowForm::editing:
      shown = editingRow(entry);
      break;
    case VocabularyPageModel::RowForm::awaitingDeletion:
      shown = deletionRow(entry);
      break;
    case VocabularyPageModel::RowForm::normal:
      shown = plainRow(entry);
      break;
  }
  shown->layout()->setContentsMargins(0, 6, 0, 6);
  return shown;
}

QWidget* VocabularyView::plainRow(const VocabularyEntry& entry) {
  QBoxLayout* row = nullptr;
  QWidget* block = stack(Qt::Horizontal, 8, &row);
  row->addWidget(entryText(entry.source), 0, Qt::AlignVCenter);
  row->addWidget(page_glyphs::mutedGlyph("arrow.right"), 0, Qt::AlignVCenter);
  row->addWidget(entryText(entry.replacement), 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addSpacing(8);
  auto* edit = new QPushButton("Edit");
  row->addWidget(edit, 0, Qt::AlignVCenter);
  auto* remove = new QToolButton;
  remove->setAutoRaise(true);
  const bool dark = Brand::isDark(QApplication::palette());
  // The icon's color is fixed when the row is built, from the palette of that moment.
  remove->setIcon(QIcon(page_glyphs::glyph("minus.circle", Brand::Swatch::muted.color(dark))));
  remove->setAccessibleName(text("Delete " + entry.source));
  remove->setToolTip("Delete entry");
  row->addWidget(remove, 0, Qt::AlignVCenter);
  // The handlers hold copies of the entry or its id, because a click comes long after the
  // reference passed to this method has gone.
  connect(edit, &QPushButton::clicked, this, [this, entry] { model_->startEdit(entry); });
  connect(remove, &QToolButton::clicked, this, [this, id = entry.id] { model_->requestDelete(id); });
  return block;
}

// Fills the fields from the model's draft rather than from `entry`, so a rebuild in the middle of
// an edit brings back what was typed. The entry supplies only the id to save under.
QWidget* VocabularyView::editingRow(const VocabularyEntry& entry) {
  QBoxLayout* column = nullptr;
  QWidget* block = stack(Qt::Vertical, 8, &column);
  // Follows the page's width, as the add row does.
  block->setSizePolicy(QSizePolicy::Ignored, block->sizePolicy().verticalPolicy());
  editFields_ = new VocabularyPhraseFields;
  // Set before textChanged is connected, so filling the fields does not write back to the model.
  editFields_->phrase()->setText(text(model_->editSource()));
  editFields_->replacement()->setText(text(model_->editReplacement()));
  column->addWidget(editFields_);
  auto* cancel = new QPushButton("Cancel");
  auto* save = new QPushButton("Save");
  save->setDefault(true);
  column->addWidget(actionRow(cancel, save));
  connect(editFields_->phrase(), &QLineEdit::textChanged, this,
          [this](const QString& typed) { model_->setEditSource(typed.toStdString()); });
  connect(editFields_->replacement(), &QLineEdit::textChanged, this,
          [this](const QString& typed) { model_->setEditReplacement(typed.toStdString()); });
  // Save is the default button: Return in either field saves.
  for (QLineEdit* field : {editFields_->phrase(), editFields_->replacement()})
    connect(field, &QLineEdit::returnPressed, this, [this, id = entry.id] { model_->save(id); });
  connect(cancel, &QPushButton::clicked, this, [this] { model_->cancelEdit(); });
  connect(save, &QPushButton::clicked, this, [this, id = entry.id] { model_->save(id); });
  return block;
}

// The entry is used only for the question's text. Both buttons act on the deletion the model holds
// as pending, so no id is passed.
QWidget* VocabularyView::deletionRow(const VocabularyEntry& entry) {
  QBoxLayout* column = nullptr;
  QWidget* block = stack(Qt::Vertical, 6, &column);
  column->addWidget(Brand::label(text("Delete \u201C" + entry.source + "\u201D?"), type::body()));
  auto* cancel = new QPushButton("Cancel");
  auto* remove = new QPushButton("Delete");
  column->addWidget(actionRow(cancel, remove));
  connect(cancel, &QPushButton::clicked, this, [this] { model_->cancelDelete(); });
  connect(remove, &QPushButton::clicked, this, [this] { model_->confirmDelete(); });
  return block;
}

}  // namespace quedra
