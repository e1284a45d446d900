#include "frame/drive_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include "views/tree_images.h"

namespace morvane {

QPixmap DrivePicture(int index, qreal devicePixelRatio)
{
    return TreeImage(index, devicePixelRatio);
}

CDriveButton::CDriveButton(const QString& fullLabel, const QString& faceLabel, int imageIndex,
                           bool network, QWidget* parent)
    : QAbstractButton(parent)
    , m_fullLabel(fullLabel)
    , m_faceLabel(faceLabel)
    , m_imageIndex(imageIndex)
    , m_network(network)
{
    setText(faceLabel);
    setToolTip(network ? QStringLiteral("ネットワークを参照") : fullLabel + QStringLiteral("を選択"));
    // The right button belongs to the button (the network button opens the
    // direct entry on its release): no context menu of the tool bar or the
    // window, which would also take the release away.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QAbstractButton::clicked, this, &CDriveButton::OnClicked);
}

void CDriveButton::SetDriveChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

QString CDriveButton::ShownLabel() const
{
    const QFontMetrics fm = fontMetrics();
    return fm.elidedText(m_faceLabel, Qt::ElideRight, fm.averageCharWidth() * kDriveLabelMaxChars);
}

int CDriveButton::LabelWidth() const { return fontMetrics().horizontalAdvance(ShownLabel()); }

QSize CDriveButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int h = std::max(fm.height(), kDriveImageSize) + 13;
    return {std::max(LabelWidth(), fm.horizontalAdvance(QStringLiteral("W:"))) + kDriveImageSize + 18, h};
}

void CDriveButton::OnClicked()
{
    // A click on the checked drive changes nothing; the network button always
    // asks again (another share may be wanted).
    if (!m_checked || m_network)
        emit DriveSelect();
}

void CDriveButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint()))
        emit RightReleased();
    QAbstractButton::mouseReleaseEvent(event);
}

void CDriveButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setText(ShownLabel());
    QAbstractButton::changeEvent(event);
}

QPixmap CDriveButton::Picture() const { return DrivePicture(m_imageIndex, devicePixelRatioF()); }

namespace {

// A line from `a` towards `b` that leaves out `b` itself, as a pen that moves
// from point to point draws it; lines are horizontal or vertical.
void Segment(QPainter& p, QPoint a, QPoint b)
{
    if (a == b)
        return;
    const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
    p.drawLine(a, b - step);
}

void Polyline(QPainter& p, const QColor& colour, std::initializer_list<QPoint> points)
{
    p.setPen(QPen(colour, 1));
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev)
            Segment(p, *prev, pt);
        prev = &pt;
    }
}

} // namespace

void CDriveButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const int W = width();
    const int H = height();
    p.fillRect(rect(), pal.color(QPalette::Button));

    const QFontMetrics fm = fontMetrics();
    const QString label = ShownLabel();
    const int tw = fm.horizontalAdvance(label);
    const int th = fm.height();
    const int iw = kDriveImageSize;
    const int ih = kDriveImageSize;
    const int g = (W - iw - tw) / 3;
    int imageX = g;
    int textX = iw + 2 * g;
    int imageY = (H - ih) / 2;
    int textY = (H - th) / 2;

    const QColor black(Qt::black);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor highlight = pal.color(QPalette::Light);
    if (m_checked) {
        Polyline(p, black, {{0, H - 1}, {0, 0}, {W - 1, 0}});
        Polyline(p, shadow, {{1, H - 2}, {1, 1}, {W - 2, 1}});
        Polyline(p, highlight, {{1, H - 1}, {W - 1, H - 1}, {W - 1, 1}});
        ++imageX;
        ++imageY;
        ++textX;
        ++textY;
    } else {
        Polyline(p, black, {{0, H - 1}, {W - 1, H - 1}, {W - 1, 0}});
        Polyline(p, shadow, {{1, H - 2}, {W - 2, H - 2}, {W - 2, 1}});
        Polyline(p, highlight, {{0, H - 2}, {0, 0}, {W - 2, 0}});
    }

    p.setPen(pal.color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QPoint(textX, textY + fm.ascent()), label);
    p.drawPixmap(QRect(imageX, imageY, iw, ih), Picture());
}

} // namespace morvane
