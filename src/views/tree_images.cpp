#include "views/tree_images.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

// The icon resource lives in a static library: nothing would pull its object
// file into the executable without this explicit reference. Global namespace,
// as Q_INIT_RESOURCE requires.
static void InitAppIconResource() { Q_INIT_RESOURCE(app_icon); }

namespace morvane {

namespace {

struct FolderColours {
    QColor fill, front, line;
};

FolderColours FolderPalette(int index)
{
    switch (index) {
    case 8: case 12: return {QColor(0x6f, 0xa8, 0xf0), QColor(0x9c, 0xc6, 0xff), QColor(0x1f, 0x4e, 0x99)};
    case 9: case 13: return {QColor(0xe0, 0x4e, 0x4e), QColor(0xff, 0x85, 0x85), QColor(0x8b, 0x16, 0x16)};
    default: return {QColor(0xf0, 0xc2, 0x3c), QColor(0xff, 0xdf, 0x7a), QColor(0xa6, 0x74, 0x00)};
    }
}

QPen Outline(const QColor& c) { return QPen(c, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void DrawFolder(QPainter& p, int index, bool open)
{
    const FolderColours c = FolderPalette(index);
    QPolygonF back;
    back << QPointF(1.5, 3.5) << QPointF(6, 3.5) << QPointF(7.5, 5) << QPointF(14.5, 5) << QPointF(14.5, 13.5)
         << QPointF(1.5, 13.5);
    p.setPen(Outline(c.line));
    p.setBrush(c.fill);
    p.drawPolygon(back);
    if (open) {
        // The front flap tilts forward: a lighter parallelogram.
        QPolygonF flap;
        flap << QPointF(4, 7.5) << QPointF(15.5, 7.5) << QPointF(13, 13.5) << QPointF(1.5, 13.5);
        p.setBrush(c.front);
        p.drawPolygon(flap);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c.front);
        p.drawRect(QRectF(2, 7, 12, 1.5));
    }
}

void DrawPage(QPainter& p, int index)
{
    QColor fill(Qt::white), line(0x70, 0x70, 0x70), text(0xa0, 0xa0, 0xa0);
    if (index == 14) {
        fill = QColor(0xd6, 0xe8, 0xff);
        line = QColor(0x1f, 0x4e, 0x99);
        text = QColor(0x4a, 0x7f, 0xd0);
    } else if (index == 15) {
        fill = QColor(0xff, 0xd8, 0xd8);
        line = QColor(0x8b, 0x16, 0x16);
        text = QColor(0xd0, 0x4a, 0x4a);
    }
    QPolygonF sheet;
    sheet << QPointF(3.5, 1.5) << QPointF(10, 1.5) << QPointF(13.5, 5) << QPointF(13.5, 15.5) << QPointF(3.5, 15.5);
    p.setPen(Outline(line));
    p.setBrush(fill);
    p.drawPolygon(sheet);
    QPolygonF corner;
    corner << QPointF(10, 1.5) << QPointF(10, 5) << QPointF(13.5, 5);
    p.setBrush(fill.darker(115));
    p.drawPolygon(corner);
    p.setPen(QPen(text, 1.0));
    for (qreal y = 7.5; y < 14.5; y += 2)
        p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
}

void DrawDriveBox(QPainter& p, const QColor& body, const QColor& led)
{
    p.setPen(Outline(QColor(0x40, 0x40, 0x40)));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(130));
    p.drawRect(QRectF(2.5, 9.5, 11, 1));
    p.setBrush(led);
    p.drawEllipse(QRectF(11, 7, 2, 2));
}

void DrawNetworkFoot(QPainter& p)
{
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.0));
    p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
    p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x80, 0x20));
    p.drawRect(QRectF(6.5, 13.5, 3, 2));
}

void DrawImage(QPainter& p, int index)
{
    switch (index) {
    case 0: case 8: case 9:
        DrawFolder(p, index, false);
        break;
    case 11: case 12: case 13:
        DrawFolder(p, index, true);
        break;
    case 10: case 14: case 15:
        DrawPage(p, index);
        break;
    case 1: { // up: a folder with an arrow pointing to the parent
        DrawFolder(p, 0, false);
        QPainterPath arrow;
        arrow.moveTo(8, 1);
        arrow.lineTo(12.5, 6);
        arrow.lineTo(9.5, 6);
        arrow.lineTo(9.5, 11.5);
        arrow.lineTo(6.5, 11.5);
        arrow.lineTo(6.5, 6);
        arrow.lineTo(3.5, 6);
        arrow.closeSubpath();
        p.setPen(Outline(QColor(0x10, 0x60, 0x10)));
        p.setBrush(QColor(0x3c, 0xb0, 0x3c));
        p.drawPath(arrow);
        break;
    }
    case 2: { // removable: a stick with its plug
        p.setPen(Outline(QColor(0x40, 0x40, 0x40)));
        p.setBrush(QColor(0xc8, 0xc8, 0xc8));
        p.drawRect(QRectF(10.5, 6, 4, 4));
        p.setBrush(QColor(0x3a, 0x6e, 0xc0));
        p.drawRoundedRect(QRectF(1.5, 4.5, 9.5, 7), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x40, 0x40));
        p.drawRect(QRectF(11.5, 7, 1, 1));
        p.drawRect(QRectF(11.5, 8.5, 1, 1));
        p.setBrush(QColor(0xff, 0xd0, 0x40));
        p.drawEllipse(QRectF(3, 7, 2, 2));
        break;
    }
    case 3: // fixed disk
        DrawDriveBox(p, QColor(0xb8, 0xb8, 0xc0), QColor(0x20, 0xd0, 0x20));
        break;
    case 4: // remote: a disk on the network
        DrawDriveBox(p, QColor(0xb8, 0xb8, 0xc0), QColor(0x20, 0xd0, 0x20));
        DrawNetworkFoot(p);
        break;
    case 5: { // CD-ROM: a disc
        QRadialGradient g(QPointF(8, 8), 7);
        g.setColorAt(0, QColor(0xf4, 0xf4, 0xff));
        g.setColorAt(0.6, QColor(0xc0, 0xd8, 0xf0));
        g.setColorAt(1, QColor(0xe8, 0xc8, 0xf0));
        p.setPen(Outline(QColor(0x60, 0x60, 0x70)));
        p.setBrush(g);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    }
    case 6: { // RAM disk: a memory chip
        p.setPen(QPen(QColor(0x80, 0x70, 0x20), 1.0));
        for (qreal x = 3.5; x < 13; x += 2) {
            p.drawLine(QPointF(x, 3), QPointF(x, 5));
            p.drawLine(QPointF(x, 11), QPointF(x, 13));
        }
        p.setPen(Outline(QColor(0x10, 0x40, 0x10)));
        p.setBrush(QColor(0x2e, 0x8b, 0x3e));
        p.drawRect(QRectF(1.5, 4.5, 13, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawRect(QRectF(4, 6.5, 3, 3));
        p.drawRect(QRectF(9, 6.5, 3, 3));
        break;
    }
    case 7: { // share: a folder on the network
        p.save();
        p.translate(0, -1.5);
        DrawFolder(p, 0, false);
        p.restore();
        DrawNetworkFoot(p);
        break;
    }
    default:
        break;
    }
}

class TreeIconEngine : public QIconEngine {
public:
    explicit TreeIconEngine(int index) : m_index(index) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.45);
        PaintTreeImage(*painter, rect, m_index);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // Before 6.8 QIcon passes the size in device pixels here.
        const QSize pixels = size;
        const QSize logical = (QSizeF(size) / scale).toSize();
#else
        const QSize pixels = (QSizeF(size) * scale).toSize();
        const QSize logical = size;
#endif
        QPixmap pm(pixels);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), logical), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new TreeIconEngine(m_index); }
    QString key() const override { return QStringLiteral("morvane-tree"); }

private:
    int m_index;
};

} // namespace

void PaintTreeImage(QPainter& painter, const QRectF& rect, int index)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / kTreeImageSize, rect.height() / kTreeImageSize);
    DrawImage(painter, index);
    painter.restore();
}

QPixmap TreeImage(int index, qreal devicePixelRatio)
{
    const int side = qRound(kTreeImageSize * devicePixelRatio);
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    PaintTreeImage(painter, QRectF(0, 0, kTreeImageSize, kTreeImageSize), index);
    return pm;
}

QIcon TreeIcon(int index) { return QIcon(new TreeIconEngine(index)); }

QIcon AppIcon()
{
    InitAppIconResource();
    // The same pictures that are installed for the desktop's menus, so the
    // window, the About box and the menu entry show one icon.
    QIcon icon;
    for (int size : kAppIconSizes)
        icon.addFile(QStringLiteral(":/icons/morvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace morvane
