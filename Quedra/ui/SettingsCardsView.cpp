/*
 * Builds the Settings page once and from then on only updates it. The constructor assembles the
 * four cards, whose builders store the widgets that change in members; render() then copies the
 * controller's published state into those widgets and shows or hides whole rows. Input takes the
 * opposite path: the buttons, switches and captured keys change the controller, and its change
 * signal leads back to render(). The flag rendering_ separates the two directions, so that a
 * switch set by render() is not taken for a click by the user.
 */
#include "Quedra/ui/SettingsCardsView.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "Quedra/controller/SettingsCards.hpp"
#include "Quedra/controller/StartAtLogin.hpp"
#include "Quedra/controller/StorageNotice.hpp"
#include "Quedra/ui/BrandWarning.hpp"
#include "Quedra/ui/MicrophonePicker.hpp"
#include "Quedra/ui/PageFrame.hpp"
#include "Quedra/ui/PageNames.hpp"
#include "Quedra/ui/PageParts.hpp"
#include "Quedra/ui/ShortcutCapture.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {
namespace {

// A row: a horizontal stack, vertically centred, spacing 12, padded 12; a divider above
// all rows but the first travels with it.
QWidget* row(QWidget* content, bool first) {
  QBoxLayout* layout = nullptr;
  QWidget* widget = stack(Qt::Vertical, 0, &layout);
  if (!first) layout->addWidget(page_parts::divider());
  // The padding sits on an inner widget, so the divider above is not inset by it. Hiding the
  // returned outer widget hides both.
  auto* padded = new QWidget;
  auto* inner = new QHBoxLayout(padded);
  inner->setContentsMargins(12, 12, 12, 12);
  inner->setSpacing(12);
  inner->addWidget(content, 1);
  layout->addWidget(padded);
  return widget;
}

// Lays the parts side by side. By default the first part gets stretch 1 and the others 0, so for a
// label and a button the label takes the spare width and the button stays at the far end.
QWidget* line(std::initializer_list<QWidget*> parts, bool stretchAfterFirst = true) {
  QBoxLayout* layout = nullptr;
  QWidget* widget = stack(Qt::Horizontal, 12, &layout);
  bool first = true;
  for (QWidget* part : parts) {
    layout->addWidget(part, first && stretchAfterFirst ? 1 : 0);
    first = false;
  }
  return widget;
}

QWidget* card(const QString& title, std::initializer_list<QWidget*> rows) {
  QBoxLayout* layout = nullptr;
  QWidget* widget = stack(Qt::Vertical, 8, &layout);
  layout->addWidget(Brand::label(title, type::heading(), Tone::muted));
  QBoxLayout* inner = nullptr;
  QFrame* surface = page_parts::surface(0, 0, &inner);
  for (QWidget* r : rows) inner->addWidget(r);
  layout->addWidget(surface);
  return widget;
}

// Returns the whole line and hands its text label back through `textLabel`, which must not be
// null. The label starts empty; render() fills it in when there is something to say.
QWidget* symbolLine(QLabel** textLabel) {
  QBoxLayout* layout = nullptr;
  QWidget* widget = stack(Qt::Horizontal, 6, &layout);
  layout->addWidget(page_parts::symbolLabel("exclamationmark.circle", Tone::ink, 14), 0, Qt::AlignTop);
  *textLabel = Brand::label("", type::secondary());
  layout->addWidget(*textLabel, 1);
  return widget;
}

}  // namespace

SettingsCardsView::SettingsCardsView(Controller& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  QBoxLayout* column = nullptr;
  QWidget* content = stack(Qt::Vertical, 20, &column);
  column->addWidget(Brand::label("Settings", type::pageTitle()));
  notSaved_ = page_parts::warningLine("");
  column->addWidget(notSaved_);
  // The card builders assign the widget members, which have no value before that, so all four must
  // run before the first render().
  column->addWidget(shortcutCard());
  column->addWidget(recordingCard());
  column->addWidget(pasteCard());
  column->addWidget(appCard());
  PageFrame::fill(this, content);
  // Connected once the widgets exist, since a change announced earlier would make render() use
  // unset pointers. The handler captures this, so the destructor has to disconnect it.
  subscription_ = controller_.changed.connect([this] { render(); });
  // With this as the context object, Qt drops the connection when the view is destroyed. Returning
  // to the application re-reads the system, because permissions or the autostart entry may have
  // been changed elsewhere meanwhile.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refreshFromSystem();
  });
  render();
}

SettingsCardsView::~SettingsCardsView() { controller_.changed.disconnect(subscription_); }

void SettingsCardsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshFromSystem();
  render();  // a setting may have failed to save while another page was shown
}

void SettingsCardsView::refreshFromSystem() {
  controller_.permissions().refresh();
  // Without a service the published start-at-login state is left as it was.
  if (controller_.services().launchAtLoginService)
    controller_.launchAtLogin.set(launchAtLoginState(controller_.services().launchAtLoginService->status()));
  controller_.microphones().refreshInputDevices();
}

QWidget* SettingsCardsView::shortcutCard() {
  shortcutButton_ = new QPushButton;
  connect(shortcutButton_, &QPushButton::clicked, this, [this] {
    // Recorded before the state is switched, so that a render() caused by the switch already sees
    // who started the capture. A click while capturing stores false and ends the capture.
    captureStartedByButton_ = !controller_.capturingShortcut();
    controller_.capturingShortcut.set(!controller_.capturingShortcut());
  });
  QWidget* main = line(
      {page_parts::twoLineLabel("Global shortcut", "Hold to talk, or tap to start and tap again to finish.",
                                Tone::muted, nullptr),
       shortcutButton_});
  chooseAnother_ = new QPushButton("Choose another shortcut");
  connect(chooseAnother_, &QPushButton::clicked, this,
          [this] { controller_.globalShortcut().chooseAnother(); });
  problemRow_ = row(line({symbolLine(&problemText_), chooseAnother_}), false);

  auto* prompt = Brand::label("Include Ctrl, Alt or Super. Escape cancels.", type::secondary(), Tone::muted);
  QBoxLayout* captureLayout = nullptr;
  QWidget* captureContent = stack(Qt::Vertical, 0, &captureLayout);
  captureReason_ = Brand::label("", type::secondary(), Tone::muted);
  captureLayout->addWidget(captureReason_);
  captureLayout->addWidget(prompt);
  captureRow_ = row(captureContent, false);
  // The capture widget watches keys while it is visible. As a child of the row's content it is
  // shown and hidden with captureRow_, so render() turns key capture on and off just by setting
  // that row's visibility.
  capture_ = new ShortcutCapture(
      [this](const ShortcutKeyEvent& event) { settings_cards::handleCapturedKey(controller_, event); },
      captureContent);
  // It is in no layout, so it gets its one-pixel size by hand; it has to be shown with the row but
  // takes no room there.
  capture_->setGeometry(0, 0, 1, 1);
  return card("Shortcut", {row(main, true), problemRow_, captureRow_});
}

QWidget* SettingsCardsView::recordingCard() {
  auto* picker = new MicrophonePicker(controller_, controller_.microphones().preference());
  // Visibility and text both come from render(), which shows the row while the controller reports
  // a microphone fallback.
  fallbackRow_ = row(symbolLine(&fallbackText_), false);
  return card("Recording", {row(picker, true), fallbackRow_});
}

QWidget* SettingsCardsView::pasteCard() {
  autoPaste_ = new QCheckBox;
  connect(autoPaste_, &QCheckBox::toggled, this, [this](bool on) {
    // Ignores toggles made by render() itself and values the controller already holds, so a
    // setting is written only for a real change by the user.
    if (!rendering_ && on != controller_.autoPaste()) controller_.autoPaste.set(on);
  });
  QWidget* switchRow =
      line({page_parts::twoLineLabel("Automatically paste",
                                     "Paste into the focused input when transcription completes.",
                                     Tone::muted, nullptr),
            autoPaste_});
  // The second line starts empty and its label is kept, because render() rewrites its text and
  // tone according to the permission.
  QWidget* accessibility = page_parts::twoLineLabel("Paste keystrokes", "", Tone::muted, &accessibilityLine_);

  QBoxLayout* rules = nullptr;
  QWidget* rulesBlock = stack(Qt::Vertical, 6, &rules);
  QFont bold = type::body();
  bold.setBold(true);
  rules->addWidget(Brand::label("Paste rules", bold));
  for (const auto& rule : settings_cards::pasteRules()) {
    QBoxLayout* ruleLine = nullptr;
    QWidget* ruleWidget = stack(Qt::Horizontal, 6, &ruleLine);
    // Aligned to the top so that the bullet stays beside the first line when a rule wraps.
    ruleLine->addWidget(Brand::label("\u2022", type::secondary(), Tone::muted, false), 0, Qt::AlignTop);
    ruleLine->addWidget(Brand::label(text(rule), type::secondary(), Tone::muted), 1);
    rules->addWidget(ruleWidget);
  }
  return card("Paste", {row(switchRow, true), row(accessibility, false), row(rulesBlock, false)});
}

QWidget* SettingsCardsView::appCard() {
  launchAtLogin_ = new QCheckBox;
  connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool) {
    if (rendering_) return;
    // The switch's new position is ignored; the published state decides. From off this attempts to
    // turn start at login on, and from any other state, needsApproval included, it attempts to
    // turn it off.
    controller_.startAtLogin().attempt(controller_.launchAtLogin() == LaunchAtLoginState::off);
    render();  // shows what the operation published, also when nothing changed
  });
  QWidget* switchRow =
      line({page_parts::twoLineLabel("Start at login", "Open Quedra when you log in to this computer.",
                                     Tone::muted, nullptr),
            launchAtLogin_});
  auto* open = new QPushButton("Open Autostart settings\u2026");
  connect(open, &QPushButton::clicked, this, [this] {
    if (controller_.services().launchAtLoginService)
      controller_.services().launchAtLoginService->openLoginItemsSettings();
  });
  approvalRow_ = row(line({page_parts::twoLineLabel("Approval", "Needs approval in the desktop's settings",
                                                    Tone::ink, nullptr),
                           open}),
                     false);
  messageText_ = Brand::label("", type::secondary());
  messageRow_ = row(messageText_, false);
  return card("App", {row(switchRow, true), approvalRow_, messageRow_});
}

void SettingsCardsView::render() {
  // setChecked() emits toggled when the value differs. Without this flag, displaying a new
  // start-at-login state would itself attempt to change it. It must stay set until the last switch
  // has been updated.
  rendering_ = true;
  const bool capturing = controller_.capturingShortcut();
  const bool enabled = settings_cards::shortcutButtonsEnabled(controller_.phase());
  shortcutButton_->setText(text(settings_cards::shortcutButtonTitle(capturing, controller_.shortcut())));
  shortcutButton_->setEnabled(enabled);
  const auto& problem = controller_.shortcutProblem();
  problemRow_->setVisible(problem.has_value());
  if (problem) problemText_->setText(text(problem->message()));
  // This button sits inside problemRow_, so it appears only when there is a problem and no capture
  // is running.
  chooseAnother_->setVisible(!capturing);
  chooseAnother_->setEnabled(enabled);
  captureRow_->setVisible(capturing);
  // Forgotten once capture ends, so that a later capture started another way is not mistaken for
  // one begun with the card's button.
  if (!capturing) captureStartedByButton_ = false;
  // Capture started from "Choose another shortcut…" says why it is on.
  const bool explained = capturing && !captureStartedByButton_ && problem && problem->inUse;
  captureReason_->setVisible(explained);
  if (explained) {
    captureReason_->setText(text(problem->failed.displayLabel() +
                                 " is in use by another app. Press the keys you want to use instead."));
  }

  const auto& fallback = controller_.microphoneFallback();
  fallbackRow_->setVisible(fallback.has_value());
  if (fallback) fallbackText_->setText(text(fallback->message()));

  autoPaste_->setChecked(controller_.autoPaste());
  const bool trusted = controller_.accessibilityTrusted();
  accessibilityLine_->setText(text(settings_cards::accessibilityLine(trusted)));
  // The line stands out in ink while the permission is missing and recedes to muted once it is
  // granted.
  Brand::setTone(accessibilityLine_, trusted ? Tone::muted : Tone::ink);

  launchAtLogin_->setChecked(settings_cards::launchAtLoginSwitchOn(controller_.launchAtLogin()));
  approvalRow_->setVisible(controller_.launchAtLogin() == LaunchAtLoginState::needsApproval);
  const auto& message = controller_.launchAtLoginMessage();
  messageRow_->setVisible(message.has_value());
  messageText_->setText(text(message.value_or("")));
  // Read from the user defaults at each render rather than from the controller's published state.
  const auto notSaved = settingsNotSaved(platform::UserDefaults::standard());
  notSaved_->setVisible(notSaved.has_value());
  notSaved_->setMessage(text(notSaved.value_or("")));
  rendering_ = false;
}

}  // namespace quedra
