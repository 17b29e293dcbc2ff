// The status-area images and the icon drawing itself (Qt). Main thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <vector>

namespace quedra::KeyMark {

// The colours of the mark.
inline const QColor kDarkInk{30, 31, 34};
inline const QColor kKeyShadow{22, 23, 26};
inline const QColor kKeyFace{237, 235, 231};
inline const QColor kKeyFaceLower{230, 228, 223};
inline const QColor kOrange{255, 159, 10};
// How far the dark outline of the status mark reaches beyond its light lines, in units
// of its 32-unit canvas.
inline constexpr double kHaloWidth = 1.5;

// An open path through `points` with round caps and joins, stroked `width` wide in `color`.
void polyline(QPainter& painter, const std::vector<QPointF>& points, double width, const QColor& color);

// Draws the app icon on a 1024-unit canvas (y downward) into `painter`.
void drawIcon(QPainter& painter, bool small);

// The 18-point status mark drawn into a square image `pixels` wide, readable on light and
// dark panels alike: light lines with a dark outline. Idle: the key's outlines and zigzag
// on a transparent face. Listening: an orange key top with a dark zigzag.
QImage menuBarImage(bool listening, int pixels);

// Icons of the two status marks at the usual status-area sizes; built once. The idle icon
// is described as "Quedra", the listening icon "Quedra, listening".
const QIcon& idleIcon();
const QIcon& listeningIcon();
QString imageDescription(bool listening);

}  // namespace quedra::KeyMark
