#pragma once
// The sixteen 16 x 16 pictures of the folder tree (and the drive pictures of
// the tool bar), drawn in code so that they stay crisp at any device pixel
// ratio. Indices are those of TreeImageIndex (survey/morvane_doc.h):
//   0 folder, 1 up, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk,
//   7 share, 8 / 9 blue / red folder, 10 page, 11 open folder,
//   12 / 13 open blue / red folder, 14 / 15 blue / red page.
// Interface thread only (QPixmap).
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace morvane {

inline constexpr int kTreeImageCount = 16;
inline constexpr int kTreeImageSize = 16; // logical pixels

// Paints picture `index` scaled into `rect` (any size; the drawing is vector).
void PaintTreeImage(QPainter& painter, const QRectF& rect, int index);
// A 16 x 16 logical-pixel picture rendered for `devicePixelRatio`.
QPixmap TreeImage(int index, qreal devicePixelRatio = 1.0);
// An icon that renders the picture at whatever size and ratio it is asked for.
QIcon TreeIcon(int index);
// Morvane's application icon (window, About box), from the PNG files under
// data/icons compiled in as resources, in every size of kAppIconSizes.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QIcon AppIcon();

} // namespace morvane
