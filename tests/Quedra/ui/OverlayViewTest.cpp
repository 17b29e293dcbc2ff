// The recording overlay's content off screen: its parts by phase, the cancel button, the
// preview bubble and a rendering written to the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <filesystem>

#include "Quedra/ui/OverlayView.hpp"
#include "Quedra/ui/PresentedPanel.hpp"
#include "Quedra/ui/WaveformBars.hpp"
#include "tests/Quedra/support/ControllerFixture.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"

namespace quedra {
namespace {

// The controller is made last, once the base fixture and the Qt application exist. Tests keep
// their views as locals, so those are gone before the controller is.
class OverlayViewTest : public testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    testing::ensureQtApplication();
    controller = makeController();
  }
  std::unique_ptr<Controller> controller;
};

// What one phase is expected to show. Elapsed time and shortcut badge share a flag because they
// appear together; `moving` is whether the waveform's animation ticks.
struct PhaseCase {
  ControllerPhase phase;
  bool elapsedAndBadge;
  bool cancel;
  bool moving;
};

TEST_F(OverlayViewTest, ShowsThePartsOfEachPhase) {
  OverlayView view(*controller);
  view.show();
  // Time and level are set once, before the loop, so what differs between the rounds comes from
  // the phase alone. Transcribing keeps the cancel button and the moving bars but drops the time
  // and the badge.
  controller->seconds.set(65);
  controller->level.set(0.6);
  for (const PhaseCase& c : {PhaseCase{ControllerPhase::idle, false, false, false},
                             PhaseCase{ControllerPhase::loading, false, false, false},
                             PhaseCase{ControllerPhase::requesting, false, false, false},
                             PhaseCase{ControllerPhase::recording, true, true, true},
                             PhaseCase{ControllerPhase::transcribing, false, true, true}}) {
    controller->phase.set(c.phase);
    const int phase = static_cast<int>(c.phase);
    EXPECT_EQ(view.elapsed()->isVisible(), c.elapsedAndBadge) << "phase " << phase;
    EXPECT_EQ(view.badge()->isVisible(), c.elapsedAndBadge) << "phase " << phase;
    EXPECT_EQ(view.cancelButton()->isVisible(), c.cancel) << "phase " << phase;
    EXPECT_EQ(view.waveform()->ticking(), c.moving) << "phase " << phase;
    // The effect is dereferenced in each round, so it must stay installed; only its enabled flag
    // may follow the phase.
    EXPECT_EQ(view.statusDot()->graphicsEffect()->isEnabled(), c.phase == ControllerPhase::recording)
        << "the dot glows only while recording";
  }
  EXPECT_EQ(view.width(), 330);
  EXPECT_EQ(view.card()->size(), QSize(330, 92));
}

TEST_F(OverlayViewTest, ShowsElapsedTimeAndTheShortcutInTheDesktopsWords) {
  OverlayView view(*controller);
  controller->phase.set(ControllerPhase::recording);
  // Minutes are not padded and seconds are: 65 is one minute and five seconds, "1:05".
  for (const auto& [seconds, text] :
       std::vector<std::pair<long, QString>>{{0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {599, "9:59"}}) {
    controller->seconds.set(seconds);
    EXPECT_EQ(view.elapsed()->text(), text);
  }
  EXPECT_EQ(view.badge()->text(), "Ctrl+Alt+Space");
  Shortcut alt = controller->shortcut();
  // The stored label may use the symbol U+2325 for the Alt key. The badge must spell it out, and
  // must follow the change without a new view.
  alt.label = "\u2325Space";
  controller->shortcut.set(alt);
  EXPECT_EQ(view.badge()->text(), "Alt+Space");
  EXPECT_EQ(view.cancelButton()->toolTip(), "Cancel (Esc)");
}

TEST_F(OverlayViewTest, TheCancelButtonCancelsTheRecording) {
  OverlayView view(*controller);
  // A child of a hidden window is never visible, so without this the check that the cancel button
  // disappears would pass by itself.
  view.show();
  controller->phase.set(ControllerPhase::recording);
  controller->status.set("Listening");
  view.cancelButton()->click();
  EXPECT_EQ(controller->phase(), ControllerPhase::idle);
  EXPECT_EQ(controller->status(), "Cancelled");
  EXPECT_EQ(view.statusShown(), "Cancelled");
  EXPECT_FALSE(view.cancelButton()->isVisible());
  EXPECT_FALSE(view.waveform()->ticking()) << "flat after the final status";
}

TEST_F(OverlayViewTest, ThePreviewBubbleKeepsTheNewestWordsInThreeLines) {
  OverlayView view(*controller);
  view.show();
  EXPECT_TRUE(view.previewShown().isEmpty()) << "no bubble without words";
  const int cardOnly = view.sizeHint().height();
  EXPECT_EQ(cardOnly, 92);

  controller->previewText.set("hello there");
  EXPECT_EQ(view.previewShown(), "hello there");
  EXPECT_GT(view.sizeHint().height(), cardOnly + 6) << "the bubble sits above the card";

  std::string words;
  // These words need far more than three lines. The text is cut at the front, marked by a leading
  // ellipsis, so the last word has to survive.
  for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i) + " ";
  words += "newest";
  controller->previewText.set(words);
  const QString shown = view.previewShown();
  EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("newest"));
  EXPECT_LT(shown.size(), static_cast<qsizetype>(words.size()));
  controller->previewText.set("");
  EXPECT_TRUE(view.previewShown().isEmpty());
}

TEST_F(OverlayViewTest, TheOverlayPanelFitsItsContentAndRendersTheCard) {
  PresentedPanel panel(*controller, false);
  controller->phase.set(ControllerPhase::recording);
  controller->status.set("Listening");
  controller->seconds.set(65);
  controller->level.set(0.6);
  // Without preview text the panel needs the card's height alone. The resize below asks again
  // after the text is set, so that the bubble fits as well.
  EXPECT_EQ(panel.fittingHeight(), 92);
  controller->previewText.set("so the bubble shows the newest words above the card");
  panel.resize(330, static_cast<int>(panel.fittingHeight()));
  panel.show();
  testing::processQtEvents();

  const QImage image = panel.grab().toImage();
  const auto path = testing::testBinaryDirectory() / "overlay-recording.png";
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));

  // The card sits at the bottom with the bubble above it, so card positions are measured from the
  // image's lower edge.
  const int cardTop = image.height() - 92;
  const QRgb fill = qRgb(0x1E, 0x1F, 0x22);
  // The mask removes the alpha byte, leaving red, green and blue to compare.
  EXPECT_EQ(image.pixel(40, cardTop + 4) & 0xFFFFFF, fill & 0xFFFFFF) << "card fill near the top";
  EXPECT_EQ(image.pixel(40, 4) & 0xFFFFFF, fill & 0xFFFFFF) << "bubble fill";
  EXPECT_EQ(qAlpha(image.pixel(0, cardTop - 3)), 0) << "the gap between bubble and card is clear";
  const QPoint dot = panel.view()->statusDot()->mapTo(&panel, QPoint(3, 3));
  EXPECT_EQ(QColor(image.pixel(dot)), QColor(0xFF, 0x9F, 0x0A)) << "the recording dot";
  // The width holds 56 bars with 55 gaps of 2 between them. Were the waveform 222 wide, a bar
  // would be (222 - 110) / 56 = 2, bar 28 would start at 28 * 4 = 112 and its middle would lie at
  // 113.
  const double barWidth = (panel.view()->waveform()->width() - 2.0 * 55) / 56;
  const QPoint middleBar = panel.view()->waveform()->mapTo(
      &panel, QPoint(static_cast<int>(28 * (barWidth + 2) + barWidth / 2), 22));
  EXPECT_GT(qRed(image.pixel(middleBar)), 200) << "the middle bar is light";
}

}  // namespace
}  // namespace quedra
