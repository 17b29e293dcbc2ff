/*
 * Builds the page's widgets once in the constructor and lets render set their texts, symbols and
 * visibility from one state snapshot. Clicks do not change the widgets directly: they go to the
 * controller, its services or the navigation store, and the page is redrawn when the controller or
 * the history signals a change. refreshFromSystem works in the other direction and brings
 * permissions and the autostart state into the controller. The history subscription ends at
 * application quit or in the destructor, whichever comes first. The release notes card is the one
 * part that is built and deleted later on.
 */
#include "Quedra/ui/HomeView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "Quedra/controller/StartAtLogin.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"

namespace quedra {
namespace {

QProgressBar* spinner() {
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);  // indeterminate
  bar->setTextVisible(false);
  bar->setFixedSize(28, 6);
  return bar;
}

// Under Wayland the X key grab and the synthesized paste keys reach only the windows of
// applications that run through XWayland.
constexpr const char* kWaylandNote =
    "This is a Wayland session: the shortcut and the paste work only in applications that "
    "run as X11 programs (through XWayland), not in Wayland-native ones. To dictate into "
    "every application, log out and choose an X11 session on the login screen (its session "
    "menu, for example \u201CGNOME on Xorg\u201D or \u201CPlasma (X11)\u201D).";

// The note is shown once, above everything else the page says, for the session's whole life.
QLabel* waylandNote(const ControllerServices& services) {
  QLabel* note = Brand::label(QString::fromUtf8(kWaylandNote), type::secondary(), Tone::muted);
  note->setAccessibleName("Wayland session");
  // The service is optional, so the function is tested before it is called; without it the note
  // stays hidden. render does not touch this label, so the answer given at construction stands.
  note->setVisible(services.waylandSession && services.waylandSession());
  return note;
}

}  // namespace

HomeView::HomeView(Controller& controller, HistoryStore& history, NavigationStore& navigation,
                   QWidget* parent)
    : QWidget(parent), controller_(controller), history_(history), navigation_(navigation) {
  QBoxLayout* column = nullptr;
  QWidget* content = stack(Qt::Vertical, 20, &column);
  // Kept because render later appends the release notes card to this column, which places it below
  // the blocks added here.
  content_ = column;
  column->addWidget(Brand::label("Home", type::pageTitle()));
  column->addWidget(readinessBlock());
  column->addWidget(waylandNote(controller_.services()));
  column->addWidget(setup_ = setupBlock());
  column->addWidget(tryItBlock());
  PageFrame::fill(this, content);

  controllerSubscription_ = controller_.changed.connect([this] { render(); });
  historySubscription_ = history_.entriesChanged.connect([this] { render(); });
  // The controller lets its stores go before its windows: the page lets go of the store
  // while both still exist.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { detachFromHistory(); });
  // Someone may have changed a permission or the autostart entry in the desktop's settings and
  // then come back, so both are read again on return.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refreshFromSystem();
  });
  // Has to come after all blocks are built: most widget pointers have no initial value, and render
  // uses them without a test.
  render();
}

// The controller must still exist here. The history store need not, provided that the
// application's quit signal has already detached the page from it.
HomeView::~HomeView() {
  controller_.changed.disconnect(controllerSubscription_);
  detachFromHistory();
}

void HomeView::detachFromHistory() {
  // A negative number marks the subscription as ended, which makes a second call harmless. After
  // aboutToQuit has set it to -1, the destructor's call returns here without touching history_.
  if (historySubscription_ < 0) return;
  history_.entriesChanged.disconnect(historySubscription_);
  historySubscription_ = -1;
}

void HomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshFromSystem();
  render();  // a store may have failed while another page was shown
}

// Reads the state without drawing it; showEvent calls render itself afterwards. With no
// launch-at-login service, the controller's last known value is left as it is.
void HomeView::refreshFromSystem() {
  controller_.permissions().refresh();
  if (controller_.services().launchAtLoginService)
    controller_.launchAtLogin.set(launchAtLoginState(controller_.services().launchAtLoginService->status()));
}

// The mark and the spinner share one place at the start of the line, and render shows exactly one
// of them. The texts are empty here because render fills them in before the constructor ends.
QWidget* HomeView::readinessBlock() {
  QBoxLayout* block = nullptr;
  QWidget* widget = stack(Qt::Vertical, 8, &block);
  QBoxLayout* row = nullptr;
  QWidget* line = stack(Qt::Horizontal, 8, &row);
  readinessMark_ = page_parts::symbolLabel("exclamationmark.circle", Tone::muted);
  readinessSpinner_ = spinner();
  readinessLine_ = Brand::label("", type::heading());
  row->addWidget(readinessMark_);
  row->addWidget(readinessSpinner_);
  row->addWidget(readinessLine_, 1);
  block->addWidget(line);
  readinessProgress_ = new QProgressBar;
  readinessProgress_->setRange(0, 1000);
  readinessProgress_->setTextVisible(false);
  block->addWidget(readinessProgress_);
  switchNotice_ = page_parts::warningLine("");
  block->addWidget(switchNotice_);
  chooseShortcut_ = new QPushButton("Choose another shortcut");
  // The page and the capture mode are set before the window is asked to show its settings, so both
  // are already in place at that moment.
  connect(chooseShortcut_, &QPushButton::clicked, this, [this] {
    navigation_.page.set(WindowPage::settings);
    controller_.capturingShortcut.set(true);
    controller_.windows().showSettings();
  });
  block->addWidget(chooseShortcut_, 0, Qt::AlignLeft);
  return widget;
}

// Row number index belongs to HomeState::kItems[index], and render relies on the same pairing.
// rows_ has room for four entries, so a longer kItems needs a larger array.
QWidget* HomeView::setupBlock() {
  QBoxLayout* block = nullptr;
  QWidget* widget = stack(Qt::Vertical, 10, &block);
  block->addWidget(Brand::label("Set up", type::heading()));
  for (std::size_t index = 0; index < HomeState::kItems.size(); ++index) {
    const HomeState::Item item = HomeState::kItems[index];
    QBoxLayout* row = nullptr;
    QWidget* line = stack(Qt::Horizontal, 8, &row);
    ChecklistRow& parts = rows_[index];
    parts.mark = page_parts::symbolLabel("circle", Tone::muted);
    // Beside its title, also when a button makes the row taller than the text.
    row->addWidget(parts.mark, 0, Qt::AlignVCenter);
    row->addWidget(Brand::label(text(itemTitle(item)), type::body()), 1);
    // Null means that the row has no such part, and render tests for it. The microphone row is the
    // exception: render sets its button's text without a test, so that case must go on creating
    // one.
    parts.button = nullptr;
    parts.spinner = nullptr;
    switch (item) {
      case HomeState::Item::microphone:
        // Has no text yet, because the wording depends on the microphone access and render chooses
        // it.
        parts.button = new QPushButton;
        connect(parts.button, &QPushButton::clicked, this,
                [this] { controller_.permissions().requestMicrophoneFromHome(); });
        break;
      case HomeState::Item::accessibility:
        // Nothing in the desktop's settings turns XTest on; the Settings page says what it means.
        break;
      case HomeState::Item::model:
        parts.button = new QPushButton("Open Models");
        connect(parts.button, &QPushButton::clicked, this,
                [this] { navigation_.page.set(WindowPage::models); });
        parts.spinner = spinner();
        row->addWidget(parts.spinner, 0, Qt::AlignVCenter);
        break;
      case HomeState::Item::firstDictation:
        break;
    }
    // Added after the switch so that the button comes to the right of a spinner. In the model row
    // the two take turns and are not shown together.
    if (parts.button) row->addWidget(parts.button);
    block->addWidget(line);
  }
  // Sits inside the set-up block, so hiding the checklist hides the start-at-login switch as well.
  block->addWidget(launchAtLoginGroup());
  return widget;
}

// The switch is a flat button with a layout of its own that holds the mark and the label. Plain
// labels pass mouse clicks on to their parent, so a click on the text or the mark works the button
// too.
QWidget* HomeView::launchAtLoginGroup() {
  QBoxLayout* group = nullptr;
  QWidget* widget = stack(Qt::Vertical, 4, &group);
  QBoxLayout* row = nullptr;
  QWidget* line = stack(Qt::Horizontal, 8, &row);
  launchSwitch_ = new QPushButton;
  Brand::mark(launchSwitch_, "plain");
  QBoxLayout* label = nullptr;
  QWidget* switchLabel = stack(Qt::Horizontal, 8, &label);
  launchMark_ = page_parts::symbolLabel("circle", Tone::muted);
  label->addWidget(launchMark_);
  label->addWidget(Brand::label("Start at login", type::body()));
  auto* switchLayout = new QHBoxLayout(launchSwitch_);
  switchLayout->setContentsMargins(0, 0, 0, 0);
  switchLayout->addWidget(switchLabel);
  // A push button takes its size from its own text and icon, and this one has neither. Without the
  // minimum size it would not make room for the label inside it.
  launchSwitch_->setMinimumSize(switchLabel->sizeHint());
  connect(launchSwitch_, &QPushButton::clicked, this, [this] {
    // Passes true only from the off state. Waiting for approval passes false, which agrees with
    // render, where that state is drawn as switched on.
    controller_.startAtLogin().attempt(controller_.launchAtLogin() == LaunchAtLoginState::off);
  });
  row->addWidget(launchSwitch_);
  row->addStretch();
  openLoginItems_ = new QPushButton("Open Autostart settings\u2026");
  connect(openLoginItems_, &QPushButton::clicked, this, [this] {
    if (controller_.services().launchAtLoginService)
      controller_.services().launchAtLoginService->openLoginItemsSettings();
  });
  row->addWidget(openLoginItems_);
  group->addWidget(line);
  needsApproval_ = Brand::label("Needs approval in the desktop's settings", type::secondary(), Tone::muted);
  needsApproval_->setContentsMargins(24, 0, 0, 0);
  group->addWidget(needsApproval_);
  launchMessage_ = Brand::label("", type::secondary(), Tone::muted);
  launchMessage_->setContentsMargins(24, 0, 0, 0);
  group->addWidget(launchMessage_);
  return widget;
}

QWidget* HomeView::tryItBlock() {
  QBoxLayout* block = nullptr;
  QWidget* widget = stack(Qt::Vertical, 8, &block);
  block->addWidget(Brand::label("Try it", type::heading()));
  QBoxLayout* card = nullptr;
  // This card and the hint below exclude each other: render shows the card once there is a
  // transcript and the hint until then.
  transcriptCard_ = page_parts::surface(10, 0, &card);
  transcript_ = Brand::label("", type::body());
  transcript_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Four lines at most.
  transcript_->setMaximumHeight(QFontMetrics(type::body()).lineSpacing() * 4);
  transcript_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  card->addWidget(transcript_);
  block->addWidget(transcriptCard_);
  hint_ = Brand::label("", type::body(), Tone::muted);
  block->addWidget(hint_);
  status_ = Brand::label("", type::secondary(), Tone::muted);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  block->addWidget(status_);
  storageNotice_ = page_parts::warningLine("");
  block->addWidget(storageNotice_);
  return widget;
}

// Returns a card without a parent; render puts it into the page and deletes it when the notes
// change.
QWidget* HomeView::whatsNewCard(const ReleaseNotes& notes) {
  QBoxLayout* card = nullptr;
  QFrame* frame = page_parts::surface(12, 8, &card);
  card->addWidget(Brand::label("What's new", type::heading()));
  card->addWidget(Brand::label(text("Quedra " + notes.version), type::secondary(), Tone::muted));
  for (const auto& line : notes.lines) {
    // Inline Markdown (emphasis, code, links) shows styled.
    QLabel* words = Brand::label(text(line.text), type::body());
    words->setTextFormat(Qt::MarkdownText);
    // A paragraph takes the full width of the card. A line of another kind goes on to the bulleted
    // row below, where the stretch gives the text the rest of the width, so wrapped lines stay
    // clear of the bullet.
    if (line.kind == ReleaseNotes::Line::Kind::paragraph) {
      card->addWidget(words);
      continue;
    }
    QBoxLayout* row = nullptr;
    QWidget* bullet = stack(Qt::Horizontal, 6, &row);
    row->addWidget(Brand::label("\u2022", type::body(), Tone::muted, false), 0, Qt::AlignTop);
    row->addWidget(words, 1);
    card->addWidget(bullet);
  }
  return frame;
}

// Draws the whole page from one snapshot, so its parts agree with each other. It may run any
// number of times: apart from the release notes card it creates nothing, and an unchanged state
// gives the same page.
void HomeView::render() {
  const HomeState state = controller_.homeState();
  const HomeState::Readiness readiness = state.readiness();
  // Points into the local readiness value and is null in the other states, so it must not be kept
  // beyond this call.
  const auto* preparing = std::get_if<HomeState::Preparing>(&readiness);
  const bool ready = std::holds_alternative<HomeState::Ready>(readiness);
  readinessSpinner_->setVisible(preparing != nullptr);
  readinessMark_->setVisible(preparing == nullptr);
  page_parts::setSymbol(readinessMark_, ready ? "checkmark.circle.fill" : "exclamationmark.circle",
                        ready ? Tone::ink : Tone::muted);
  readinessLine_->setText(text(state.readinessLine()));
  switchNotice_->setVisible(state.switchNotice().has_value());
  switchNotice_->setMessage(text(state.switchNotice().value_or("")));
  // Tests whether a fraction is known, not whether it is above zero, so a fraction of 0 shows an
  // empty bar. The bar runs to 1000, so 0.25 becomes 250. Without a fraction the spinner alone
  // shows the work.
  readinessProgress_->setVisible(preparing && preparing->fraction);
  if (preparing && preparing->fraction)
    readinessProgress_->setValue(static_cast<int>(*preparing->fraction * 1000));
  chooseShortcut_->setVisible(std::holds_alternative<HomeState::ShortcutUnavailable>(readiness));

  setup_->setVisible(state.showsChecklist());
  for (std::size_t index = 0; index < HomeState::kItems.size(); ++index) {
    const HomeState::Item item = HomeState::kItems[index];
    const bool done = state.isDone(item);
    ChecklistRow& row = rows_[index];
    page_parts::setSymbol(row.mark, done ? "checkmark.circle.fill" : "circle",
                          done ? Tone::ink : Tone::muted);
    row.mark->setAccessibleName(done ? "Done" : "Not done");
    const bool loading = std::holds_alternative<HomeState::Loading>(state.model);
    if (row.spinner) row.spinner->setVisible(!done && loading);
    // For the model row there are three cases: done shows neither part, loading shows the spinner,
    // and otherwise the button appears. A row without a spinner ignores the loading state, so the
    // microphone button stays available while a model loads.
    if (row.button) row.button->setVisible(!done && !(row.spinner && loading));
    if (item == HomeState::Item::microphone)
      row.button->setText(state.microphone == MicrophoneAccess::denied ? "Open Microphone settings\u2026"
                          : state.microphone == MicrophoneAccess::unavailable ? "Check again"
                                                                              : "Allow microphone");
  }
  // Every state but off is drawn as on, including the one that waits for approval; the line and
  // the button below tell that one apart.
  const bool off = state.launchAtLogin == LaunchAtLoginState::off;
  page_parts::setSymbol(launchMark_, off ? "circle" : "checkmark.circle.fill", off ? Tone::muted : Tone::ink);
  launchSwitch_->setAccessibleDescription(off ? "Off" : "On");
  const bool approval = state.launchAtLogin == LaunchAtLoginState::needsApproval;
  openLoginItems_->setVisible(approval);
  needsApproval_->setVisible(approval);
  launchMessage_->setVisible(state.launchAtLoginMessage.has_value());
  launchMessage_->setText(text(state.launchAtLoginMessage.value_or("")));

  transcriptCard_->setVisible(state.newestTranscript.has_value());
  transcript_->setText(text(state.newestTranscript.value_or("")));
  hint_->setVisible(!state.newestTranscript);
  hint_->setText(text("Press " + state.shortcut + " and say something. Your words appear here."));
  status_->setText(text(controller_.status()));
  storageNotice_->setVisible(state.storageNotice.has_value());
  storageNotice_->setMessage(text(state.storageNotice.value_or("")));

  // The controller and the history signal often, so the card is rebuilt only when the notes differ
  // from those last shown. With no notes at the start both sides are empty and no card is made.
  if (state.whatsNew != notesShown_) {
    notesShown_ = state.whatsNew;
    // Deleting the widget also takes it out of the column. The pointer is null before the first
    // card, where delete does nothing, and it is set again at once so that it never refers to the
    // deleted card.
    delete whatsNew_;
    whatsNew_ = notesShown_ ? whatsNewCard(*notesShown_) : nullptr;
    if (whatsNew_) content_->addWidget(whatsNew_);
  }
}

}  // namespace quedra
