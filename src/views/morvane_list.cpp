#include "views/morvane_list.h"

#include "common/format.h"
#include "views/morvane_view.h"
#include "views/view_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace morvane {

ShareRowLayout ComputeShareRow(const CMorvaneDoc& doc, std::int32_t record, const Settings& settings,
                               bool showFileCount, const QFontMetrics& fm, int top, int h,
                               const QColor& defaultText)
{
    ShareRowLayout row;
    const FolderRecord& r = doc.records[record];
    row.lmax = 3 * fm.horizontalAdvance(QStringLiteral("1234567890"));
    const double base = doc.PercentBase(settings.baseUnit);
    const double size = doc.ShownSize(r);
    const int x0 = h + 5;
    const int bottom = top + h;
    row.marker = QRect(QPoint(3, top + 2), QPoint(h - 2, bottom - 3)); // right h-1, bottom U-2, exclusive
    row.textColor = defaultText;
    if (base != 0) {
        const double share = size / base;
        const int right = x0 + static_cast<int>(std::trunc(row.lmax * share));
        row.hasBar = true;
        row.bar = QRect(QPoint(x0, top + 1), QPoint(right - 1, bottom - 2));
        row.large = share >= settings.threshold * 0.01;
        row.barColor = ColorFromRef(row.large ? settings.largeColor : settings.smallColor);
        row.textColor = ColorFromRef(row.large ? settings.largeTextColor : settings.smallTextColor);
        if (doc.displayByCluster == 1) {
            const int xb = x0 + static_cast<int>(std::trunc(r.totalBytes / base * row.lmax));
            if (right - xb > 4)
                row.hollow = QRect(QPoint(xb + 2, top + 3), QPoint(right - 3, bottom - 4));
        }
    }
    const QString baseText = QString::fromStdString(GroupDigits(Sprintf("%0.0f", base)));
    const int wb = fm.horizontalAdvance(baseText);
    row.sizeText = QString::fromStdString(FormatSize(size, settings.dispUnitType));
    row.sizeX = x0 + wb - fm.horizontalAdvance(row.sizeText);
    row.bytesX = x0 + wb;
    row.textTop = top + h / 2 - fm.height() / 2;
    const int wy = fm.horizontalAdvance(QStringLiteral(" Bytes "));
    const int wp = fm.horizontalAdvance(QStringLiteral("100.0%%"));
    row.percentText = QString::fromStdString(Sprintf("%6.1f%%", base != 0 ? size / base * 100.0 : 0.0));
    row.percentX = x0 + wb + wy + wp - fm.horizontalAdvance(row.percentText);
    if (showFileCount) {
        const QString rootFiles = QString::fromStdString(GroupDigits(std::to_string(doc.records[0].fileCount)) + " Files");
        row.filesText = QString::fromStdString(GroupDigits(std::to_string(r.fileCount)) + " Files");
        row.filesX = x0 + wb + wy + wp + fm.horizontalAdvance(rootFiles) - fm.horizontalAdvance(row.filesText) + 20;
    }
    return row;
}

CMorvaneList::CMorvaneList(CMorvaneView* tree, Settings& settings, QWidget* parent)
    : QWidget(parent), m_tree(tree), m_settings(settings)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setFont(m_tree->font());
    m_showFileCount = settings.showFileNumber != 0;
    connect(m_tree, &CMorvaneView::RowsChanged, this, qOverload<>(&QWidget::update));
}

void CMorvaneList::SetShowFileCount(bool on)
{
    m_showFileCount = on;
    update();
}

void CMorvaneList::SetSurveyRunning(bool running)
{
    m_surveyRunning = running;
    update();
}

void CMorvaneList::SetPaneFont(const QFont& font)
{
    setFont(font);
    update();
}

QModelIndex CMorvaneList::FirstVisibleIndex() const { return m_tree->indexAt(QPoint(0, 0)); }

int CMorvaneList::ViewportOffset() const
{
    // The tree's rows start at its viewport's top, below its frame; the pane
    // draws its rows at the same height on screen.
    const QWidget* top = window();
    return m_tree->viewport()->mapTo(top, QPoint(0, 0)).y() - mapTo(top, QPoint(0, 0)).y();
}

int CMorvaneList::FirstRowTop() const
{
    const QModelIndex first = FirstVisibleIndex();
    return first.isValid() ? ViewportOffset() + m_tree->visualRect(first).top() : 0;
}

int CMorvaneList::RowHeight() const
{
    const QModelIndex first = FirstVisibleIndex();
    return first.isValid() ? m_tree->visualRect(first).height() : 0;
}

ItemHandle CMorvaneList::ItemAt(int y) const
{
    QModelIndex index = FirstVisibleIndex();
    if (!index.isValid())
        return {};
    const int h = m_tree->visualRect(index).height();
    if (h <= 0)
        return {};
    int top = FirstRowTop();
    const int last = ViewportOffset() + m_tree->viewport()->height();
    while (index.isValid() && top <= last) {
        if (y >= top && y <= top + h)
            return m_tree->HandleOf(index);
        index = m_tree->indexBelow(index);
        top += h;
    }
    return {};
}

void CMorvaneList::PaintShareRow(QPainter& p, std::int32_t record, int top, int h, bool selected) const
{
    const QColor window = palette().color(QPalette::Base);
    const CMorvaneDoc& doc = m_tree->Document();
    const QFontMetrics fm(font());
    const ShareRowLayout row = ComputeShareRow(doc, record, m_settings, m_showFileCount, fm, top, h,
                                               palette().color(QPalette::Text));
    p.setFont(font());
    if (row.hasBar) {
        p.fillRect(row.bar, row.barColor);
        if (selected) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(palette().color(QPalette::Text));
            p.setBrush(row.barColor);
            p.drawEllipse(QRectF(row.marker).adjusted(0.5, 0.5, -0.5, -0.5));
            p.restore();
        } else {
            p.fillRect(row.marker, window);
        }
        if (!row.hollow.isEmpty())
            p.fillRect(row.hollow, window);
    }
    p.setPen(row.textColor);
    const int th = fm.height();
    const auto draw = [&](int x, const QString& text) {
        p.drawText(QRect(x, row.textTop, fm.horizontalAdvance(text) + 2, th), Qt::AlignLeft | Qt::AlignTop, text);
    };
    draw(row.sizeX, row.sizeText);
    draw(row.bytesX, QString::fromLatin1(kBytesText));
    draw(row.percentX, row.percentText);
    if (!row.filesText.isEmpty())
        draw(row.filesX, row.filesText);
}

void CMorvaneList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect clip = event->rect();
    p.fillRect(clip, palette().color(QPalette::Base));
    const CMorvaneDoc& doc = m_tree->Document();
    if (doc.records.empty() || m_surveyRunning || clip.height() == 0)
        return;
    QModelIndex index = FirstVisibleIndex();
    if (!index.isValid())
        return;
    const int h = m_tree->visualRect(index).height();
    if (h <= 0)
        return;
    const int origin = FirstRowTop();
    int row = 0;
    if (clip.top() > origin) {
        const int skip = (clip.top() - origin) / h;
        for (; row < skip && index.isValid(); ++row)
            index = m_tree->indexBelow(index);
    }
    const QItemSelectionModel* selection = m_tree->selectionModel();
    for (; index.isValid(); ++row, index = m_tree->indexBelow(index)) {
        const int top = origin + row * h;
        if (top > clip.bottom())
            break;
        const std::int32_t rec = doc.FindRecordByItem(0, m_tree->HandleOf(index));
        if (rec < 0)
            continue;
        PaintShareRow(p, rec, top, h, selection && selection->isSelected(index));
    }
}

void CMorvaneList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const ItemHandle h = ItemAt(event->position().toPoint().y());
        if (h)
            m_tree->SelectItem(h);
    }
    QWidget::mouseReleaseEvent(event);
}

void CMorvaneList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const ItemHandle h = ItemAt(event->position().toPoint().y());
        if (h) {
            m_tree->SelectItem(h);
            emit FileDetailsRequested();
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CMorvaneList::wheelEvent(QWheelEvent* event)
{
    // The tree scrolls; the pane follows its scroll bar.
    QWheelEvent copy(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
    QApplication::sendEvent(m_tree->viewport(), &copy);
    event->accept();
}

} // namespace morvane
