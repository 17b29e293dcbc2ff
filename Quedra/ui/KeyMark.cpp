/*
 * Draws the key-shaped app icon and the tray icon with QPainter, and writes the app icon out as
 * PNG files. drawIcon works in a square of 1024 units; iconPNG scales the painter to the wanted
 * size, chooses the simpler drawing for small sizes and encodes the result, and writeIconset calls
 * it for both size lists. The tray side is separate: menuBarImage draws in a square of 32 units,
 * and idleIcon and listeningIcon each keep one icon made from it.
 */
#include "Quedra/ui/KeyMark.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "Quedra/ui/KeyMarkImages.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::KeyMark {
namespace {

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, brush);
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The temporary file lies in the target's own folder, so both are on the same file system, and its
// random part keeps two runs from using the same name.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  const auto temporary = file.parent_path() /
                         ("." + file.filename().string() + "." + platform::Uuid::random().string() + ".tmp");
  platform::files::replaceAtomically(file, temporary, bytes, 0644);
}

}  // namespace

const std::vector<IconsetEntry>& iconsetSizes() {
  static const std::vector<IconsetEntry> entries = [] {
    std::vector<IconsetEntry> made;
    for (int n : {16, 32, 128, 256, 512}) {
      const std::string base = "icon_" + std::to_string(n) + "x" + std::to_string(n);
      made.push_back({base + ".png", n});
      made.push_back({base + "@2x.png", 2 * n});
    }
    return made;
  }();
  return entries;
}

const std::vector<int>& hicolorSizes() {
  static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
  return sizes;
}

void polyline(QPainter& painter, const std::vector<QPointF>& points, double width, const QColor& color) {
  // The path starts at the first point, which an empty list does not have.
  if (points.empty()) return;
  QPainterPath path(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Expects a painter already scaled to 1024 units. Later shapes cover earlier ones, so the order is
// plate, shadow, face, dot and zigzag.
void drawIcon(QPainter& painter, bool small) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(100, 100, 824, 824), 185, 185);
  painter.fillPath(plate, kDarkInk);
  painter.strokePath(plate, QPen(withAlpha(kKeyFace, 0.06), 4));

  // Fine lines vanish at small sizes. At 16 pixels one pixel is 64 units, so this zigzag of 96
  // units is 1.5 pixels wide, where the 54 of the full drawing would give about 0.8.
  if (small) {
    fillRounded(painter, {160, 250, 704, 610}, 150, kKeyShadow);
    fillRounded(painter, {160, 164, 704, 616}, 150, kKeyFace);
    QPainterPath dot;
    dot.addEllipse(QRectF(450, 222, 124, 124));
    painter.fillPath(dot, kOrange);
    polyline(painter, {{292, 410}, {402, 668}, {512, 500}, {622, 668}, {732, 410}}, 96, kDarkInk);
    return;
  }
  // The shadow ends at 810 and the face at 706, so a strip of 104 units shows below the key.
  fillRounded(painter, {232, 350, 560, 460}, 150, kKeyShadow);
  const QRectF face(232, 236, 560, 470);
  QLinearGradient faceGradient(face.topLeft(), face.bottomLeft());
  faceGradient.setColorAt(0, kKeyFace);
  faceGradient.setColorAt(1, kKeyFaceLower);
  fillRounded(painter, face, 150, faceGradient);
  // The glow is drawn inside its end circle only.
  QRadialGradient glow(QPointF(512, 352), 96);
  glow.setColorAt(0, withAlpha(kOrange, 0.5));
  glow.setColorAt(1, withAlpha(kOrange, 0));
  QPainterPath glowCircle;
  glowCircle.addEllipse(QPointF(512, 352), 96, 96);
  painter.fillPath(glowCircle, glow);
  QPainterPath dot;
  dot.addEllipse(QRectF(474, 314, 76, 76));
  painter.fillPath(dot, kOrange);
  polyline(painter, {{340, 440}, {424, 636}, {512, 488}, {600, 636}, {684, 440}}, 54, kDarkInk);
}

std::string iconPNG(int pixels) {
  const std::string n = std::to_string(pixels);
  const RenderFailure noContext("Cannot create a " + n + "-pixel drawing context for the app icon");
  if (pixels <= 0) throw noContext;
  QImage image(pixels, pixels, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) throw noContext;
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is converted and saved.
    QPainter painter;
    if (!painter.begin(&image)) throw noContext;
    painter.scale(pixels / 1024.0, pixels / 1024.0);
    // Sizes up to 32 get the simple drawing; 48 gets the full one.
    drawIcon(painter, pixels < 33);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG stores colours that are not multiplied by alpha, so the premultiplied image is converted
  // first.
  if (!image.convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG") || bytes.isEmpty())
    throw RenderFailure("Cannot encode the " + n + "-pixel app icon as PNG");
  return bytes.toStdString();
}

// A failure ends the run with an exception, and the files written before it stay in place.
void writeIconset(const std::filesystem::path& folder) {
  platform::files::createDirectories(folder, 0755);
  for (const auto& entry : iconsetSizes()) writeFile(folder / entry.fileName, iconPNG(entry.pixels));
  for (int n : hicolorSizes()) {
    const auto apps = folder / "hicolor" / (std::to_string(n) + "x" + std::to_string(n)) / "apps";
    platform::files::createDirectories(apps, 0755);
    writeFile(apps / "quedra.png", iconPNG(n));
  }
}

QImage menuBarImage(bool listening, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixels / 32.0, pixels / 32.0);
  QPainterPath base;
  base.addRoundedRect(QRectF(3.8, 9, 24.4, 19.8), 6.8, 6.8);
  QPainterPath top;
  top.addRoundedRect(QRectF(3.8, 3.2, 24.4, 20.6), 6.8, 6.8);
  const std::vector<QPointF> zigzag{{9.8, 12}, {12.2, 18.6}, {16, 13.2}, {19.8, 18.6}, {22.2, 12}};
  // Panels come light and dark and the tray does not tint its icons: every light line
  // is laid on a dark one a little wider, so one of the two always stands out.
  painter.strokePath(base, QPen(kDarkInk, 2.2 + 2 * kHaloWidth));
  painter.strokePath(base, QPen(kKeyFace, 2.2));
  painter.save();
  // The top face replaces what lies beneath it: idle, it erases the base's lines.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillPath(top, listening ? kOrange : QColor(Qt::transparent));
  // Returns to normal blending, so that the soft edges of the next strokes mix with what lies
  // beneath instead of replacing it.
  painter.restore();
  painter.strokePath(top, QPen(kDarkInk, 2.4 + 2 * kHaloWidth));
  painter.strokePath(top, QPen(kKeyFace, 2.4));
  // A stroke runs half inside its path. Filling the face again covers that inner half, so the
  // outline remains only around the orange.
  if (listening) {
    // The orange face shows on any panel; the zigzag is dark on it.
    painter.fillPath(top, kOrange);
    polyline(painter, zigzag, 2, kDarkInk);
  } else {
    polyline(painter, zigzag, 2 + 2 * kHaloWidth, kDarkInk);
    polyline(painter, zigzag, 2, kKeyFace);
  }
  return image;
}

namespace {

// Each size is drawn separately, so the thin lines are not blurred by scaling when the tray asks
// for one of these.
QIcon makeStatusIcon(bool listening) {
  QIcon icon;
  for (int pixels : {16, 18, 22, 24, 32, 36, 44, 48, 64})
    icon.addPixmap(QPixmap::fromImage(menuBarImage(listening, pixels)));
  return icon;
}

}  // namespace

// Built on the first call, which must come after the application object exists, because pixmaps
// need it.
const QIcon& idleIcon() {
  static const QIcon icon = makeStatusIcon(false);
  return icon;
}

const QIcon& listeningIcon() {
  static const QIcon icon = makeStatusIcon(true);
  return icon;
}

QString imageDescription(bool listening) { return listening ? "Quedra, listening" : "Quedra"; }

}  // namespace quedra::KeyMark
