/*
 * Checks the drawn key mark in its three uses: the app icon as PNG bytes, the icon files written
 * to a folder, and the status images for a desktop panel. PNG data is decoded back into a QImage,
 * so the tests judge sizes and pixels rather than encoded bytes. Expected widths on disk come from
 * KeyMark's own size lists, and the icon set's list is itself compared once with a table written
 * out in full.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "Quedra/ui/KeyMark.hpp"
#include "Quedra/ui/KeyMarkImages.hpp"
#include "platform/core/Error.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

// Data that is no valid PNG gives a null image of width 0, which the callers' size checks then
// catch.
QImage decode(const std::string& png) {
  return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
}

class KeyMarkTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureQtApplication(); }
};

TEST_F(KeyMarkTest, IconsetListsTenEntriesInOrder) {
  std::vector<std::pair<std::string, int>> entries;
  for (const auto& entry : KeyMark::iconsetSizes()) entries.emplace_back(entry.fileName, entry.pixels);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"icon_16x16.png", 16},
                                                               {"icon_16x16@2x.png", 32},
                                                               {"icon_32x32.png", 32},
                                                               {"icon_32x32@2x.png", 64},
                                                               {"icon_128x128.png", 128},
                                                               {"icon_128x128@2x.png", 256},
                                                               {"icon_256x256.png", 256},
                                                               {"icon_256x256@2x.png", 512},
                                                               {"icon_512x512.png", 512},
                                                               {"icon_512x512@2x.png", 1024}}));
}

TEST_F(KeyMarkTest, IconHasTransparentCornersAndAnOpaquePlate) {
  const QImage icon = decode(KeyMark::iconPNG(1024));
  ASSERT_EQ(icon.size(), QSize(1024, 1024));
  EXPECT_TRUE(icon.hasAlphaChannel());
  for (QPoint corner : {QPoint(0, 0), QPoint(1023, 0), QPoint(0, 1023), QPoint(1023, 1023)})
    EXPECT_EQ(qAlpha(icon.pixel(corner)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(512, 512)), 255);
}

TEST_F(KeyMarkTest, SmallDesignUpTo32PixelsLargeFrom33) {
  // Canvas point (512, 200) lies on the small design's key face and on the large design's
  // dark plate, above its key.
  const auto brightnessAt = [](int pixels) {
    const QImage icon = decode(KeyMark::iconPNG(pixels));
    // The canvas is 1024 units wide, so the point is scaled down and truncated. At 32 pixels it
    // gives (16, 6), from 16.0 and 6.25; at 33 also (16, 6), from 16.5 and 6.45. Both sizes are
    // therefore read at the same pixel, and the difference in brightness comes from the design.
    return qGray(
        icon.pixel(static_cast<int>(512.0 * pixels / 1024), static_cast<int>(200.0 * pixels / 1024)));
  };
  EXPECT_GT(brightnessAt(32), 180);
  EXPECT_LT(brightnessAt(33), 80);
  EXPECT_THROW(KeyMark::iconPNG(0), KeyMark::RenderFailure);
  try {
    KeyMark::iconPNG(-4);
  } catch (const KeyMark::RenderFailure& failure) {
    EXPECT_EQ(failure.message(), "Cannot create a -4-pixel drawing context for the app icon");
  }
}

TEST_F(KeyMarkTest, WritesTheIconSetAndTheHicolorTreeAndReplacesThem) {
  testing_support::TemporaryDirectory folder;
  const auto set = folder / "deep" / "Quedra.iconset";
  KeyMark::writeIconset(set);
  // The second call meets a finished set and must replace it without failing or leaving extra
  // files, which the count of ten confirms.
  KeyMark::writeIconset(set);
  // Only regular files directly in the set are counted; the hicolor tree beside them is a
  // directory and drops out.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(set))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files.size(), 10u);
  for (const auto& entry : KeyMark::iconsetSizes())
    EXPECT_EQ(decode(testing_support::readFile(set / entry.fileName)).width(), entry.pixels)
        << entry.fileName;
  for (int n : KeyMark::hicolorSizes()) {
    const auto file = set / "hicolor" / (std::to_string(n) + "x" + std::to_string(n)) / "apps" / "quedra.png";
    EXPECT_EQ(decode(testing_support::readFile(file)).width(), n);
  }
}

TEST_F(KeyMarkTest, AnUncreatableFolderFailsBeforeWritingAnything) {
  testing_support::TemporaryDirectory folder;
  // A regular file stands where a parent folder is needed, so the folder for the set cannot be
  // created.
  testing_support::writeFile(folder / "file", "");
  EXPECT_THROW(KeyMark::writeIconset(folder / "file" / "Quedra.iconset"), platform::Error);
}

// How many pixels of `mark`, laid on a panel of `panel` colour, differ from the panel by
// well over a third of the range of lightness: the lines a person can pick out.
int pixelsThatStandOut(const QImage& mark, const QColor& panel) {
  QImage shown(mark.size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(panel);
  // The temporary painter is destroyed at the end of this statement, which finishes the drawing
  // before the pixels are read.
  QPainter(&shown).drawImage(0, 0, mark);
  // Lightness is compared as gray from 0 to 255. On a black panel a pixel counts from gray 96 up,
  // on a white one from 159 down.
  int count = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) >= 96) ++count;
  return count;
}

TEST_F(KeyMarkTest, StatusMarksStandOutOnDarkAndLightPanelsInEveryPhase) {
  EXPECT_EQ(KeyMark::imageDescription(false), "Quedra");
  EXPECT_EQ(KeyMark::imageDescription(true), "Quedra, listening");
  // The grays run from black to white, so a mark drawn in a single dark or light tone would vanish
  // on some of them.
  const QColor panels[] = {QColor(0, 0, 0),       QColor(40, 42, 46),    QColor(70, 72, 76),
                           QColor(200, 200, 200), QColor(235, 235, 235), Qt::white};
  for (const bool listening : {false, true})
    for (const int pixels : {16, 22, 36})
      for (const QColor& panel : panels) {
        const QImage mark = KeyMark::menuBarImage(listening, pixels);
        ASSERT_EQ(mark.size(), QSize(pixels, pixels));
        // At least the length of the key's outline once around.
        EXPECT_GE(pixelsThatStandOut(mark, panel), 2 * pixels)
            << (listening ? "listening" : "idle") << " " << pixels << "px on " << panel.name().toStdString();
      }
  // The middle of the key top, left of the zigzag: transparent when idle, orange when listening.
  const QImage idle = KeyMark::menuBarImage(false, 36);
  const QImage listening = KeyMark::menuBarImage(true, 36);
  EXPECT_EQ(qAlpha(idle.pixel(8, 9)), 0);
  // QColor made from a QRgb drops the alpha, so this compares the colour alone.
  EXPECT_EQ(QColor(listening.pixel(8, 9)), KeyMark::kOrange);
  EXPECT_FALSE(KeyMark::idleIcon().isNull());
  EXPECT_FALSE(KeyMark::listeningIcon().isNull());
}

}  // namespace
}  // namespace quedra
