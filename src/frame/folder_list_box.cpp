#include "frame/folder_list_box.h"

#include "survey/morvane_doc.h"

#include "common/ascii_case.h"
#include "common/path_utils.h"
#include "frame/drive_button.h"
#include "platform/folders.h"
#include "platform/volumes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace morvane {

namespace {

constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kLabelRole = Qt::UserRole + 3;

QString Display(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }


class FolderItemDelegate : public QStyledItemDelegate {
public:
    explicit FolderItemDelegate(CFolderListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width() > 0 ? option.rect.width() : 100, m_list->ItemHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = m_list->hasFocus();
        const QPalette& pal = m_list->palette();
        QColor back = pal.color(QPalette::Base);
        QColor text = pal.color(QPalette::Text);
        if (selected && focused) {
            back = QColor(0, 128, 128);
            text = Qt::white;
        }
        painter->save();
        painter->fillRect(r, back);

        const int iw = kDriveImageSize;
        const int margin = m_list->LeftMargin();
        const int imageOffset = index.row() == 0 ? margin : margin + iw;
        const int image = index.data(kImageRole).toInt();
        const QPixmap pixmap = DrivePicture(image, m_list->devicePixelRatioF());
        painter->drawPixmap(QRect(r.left() + imageOffset, r.top() + (r.height() - iw) / 2, iw, iw), pixmap);

        const QFontMetrics fm(m_list->font());
        const QString label = index.data(kLabelRole).toString();
        const int tx = r.left() + imageOffset + iw + margin;
        const int ty = r.top() + (r.height() - fm.height()) / 2;
        painter->setFont(m_list->font());
        painter->setPen(text);
        painter->drawText(QPoint(tx, ty + fm.ascent()), label);
        if (selected) {
            QPen dotted(QColor(128, 0, 0), 1, Qt::DotLine);
            painter->setPen(dotted);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(tx, ty, fm.horizontalAdvance(label), fm.height()).adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    CFolderListBox* m_list;
};

} // namespace

CFolderListBox::CFolderListBox(QWidget* parent)
    : QListWidget(parent)
{
    setItemDelegate(new FolderItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A panel frame reserves the room; event() paints the lines itself.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kFrameWidth);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip(QStringLiteral("調査したいフォルダの選択"));
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!m_filling)
            EmitTarget();
    });
}

bool CFolderListBox::IsTopFolder(const std::string& path) const
{
    if (path == "/")
        return true;
    // Asked at each listing: gvfs may start after the window.
    const std::string shares = m_shareFolderSet ? m_shareFolder : GvfsRoot();
    if (!shares.empty() && path != shares && PathParent(path) == shares)
        return true;
    return IsVolumeRoot(path);
}

bool CFolderListBox::ListFolder(const std::string& pathIn, bool up)
{
    std::string path = pathIn;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const bool top = IsTopFolder(path);
    const bool listParent = up && !top;
    const std::string folder = listParent ? PathParent(path) : path;
    const bool folderTop = listParent ? IsTopFolder(folder) : top;

    m_filling = true;
    setUpdatesEnabled(false);
    clear();

    auto add = [this](const std::string& entry, const QString& label, int image) {
        auto* item = new QListWidgetItem(Display(entry));
        item->setData(kRawPathRole, QByteArray(entry.data(), qsizetype(entry.size())));
        item->setData(kLabelRole, label);
        item->setData(kImageRole, image);
        addItem(item);
    };
    if (folderTop) {
        const bool share = folder != "/" && !IsVolumeRoot(folder);
        if (share)
            add(folder, Display(PathLastComponent(folder)), 7);
        else
            add(folder, Display(folder), ImageForDriveType(GetDriveType(folder)));
    } else {
        add(folder, QStringLiteral("上の階層へ戻る"), 1);
    }

    std::vector<std::string> names;
    const bool ok = ReadSubfolderNames(folder, names);
    if (listParent) {
        // A link to a folder is no subfolder of the list, but one named as
        // the target (a path typed or given on the command line) is listed,
        // so that it is selected and can be surveyed as the command line does.
        const std::string name = PathLastComponent(path);
        if (std::find(names.begin(), names.end(), name) == names.end() && CanOpenFolder(path))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareAsciiNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    for (const std::string& name : names)
        add(PathJoin(folder, name), Display(name), 0);

    int select = 0;
    if (listParent) {
        select = -1;
        // Byte for byte: "Photos" and "photos" are two folders here.
        for (int row = 0; row < count() && select < 0; ++row)
            if (EntryPath(row) == path)
                select = row;
    }
    setCurrentRow(select);
    if (select < 0)
        clearSelection();
    else
        scrollToItem(item(select));
    m_filling = false;
    setUpdatesEnabled(true);
    EmitTarget();
    return ok;
}

void CFolderListBox::ActivateSelected()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const std::string path = EntryPath(row);
    if (row == 0 && !IsTopFolder(path))
        ListFolder(path, true);
    else
        ListFolder(path, false);
}

std::string CFolderListBox::EntryPath(int row) const
{
    const QListWidgetItem* entry = item(row);
    if (!entry)
        return {};
    const QByteArray bytes = entry->data(kRawPathRole).toByteArray();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string CFolderListBox::SelectedPath() const
{
    const int row = currentRow();
    return row >= 0 && item(row)->isSelected() ? EntryPath(row) : std::string();
}

QString CFolderListBox::SelectedDisplayPath() const { return Display(SelectedPath()); }

QString CFolderListBox::EntryLabel(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kLabelRole).toString() : QString();
}

int CFolderListBox::EntryImage(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kImageRole).toInt() : -1;
}

void CFolderListBox::SetLeftMargin(int margin)
{
    m_leftMargin = margin;
    viewport()->update();
}

void CFolderListBox::SetMinimumItemHeight(int height)
{
    m_minItemHeight = height;
    scheduleDelayedItemsLayout();
}

int CFolderListBox::ItemHeight() const
{
    return std::max({m_minItemHeight, fontMetrics().height() + 2, kDriveImageSize});
}

void CFolderListBox::EmitTarget() { emit TargetChanged(SelectedDisplayPath()); }

void CFolderListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        ActivateSelected();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CFolderListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            setCurrentRow(index.row());
            ActivateSelected();
        }
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

// The selected entry's colours depend on the focus: repaint on every change.
void CFolderListBox::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    viewport()->update();
}

void CFolderListBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

bool CFolderListBox::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        scheduleDelayedItemsLayout();
    if (event->type() != QEvent::Paint)
        return QListWidget::event(event);
    // The sunken frame: shadow and black on the top and left, highlight and
    // the button face on the bottom and right.
    QPainter p(this);
    const QPalette& pal = palette();
    const int W = width();
    const int H = height();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, W - 1, 0);
    p.drawLine(0, 0, 0, H - 1);
    p.setPen(Qt::black);
    p.drawLine(1, 1, W - 2, 1);
    p.drawLine(1, 1, 1, H - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, 0, W - 1, H - 1);
    p.setPen(pal.color(QPalette::Button));
    p.drawLine(1, H - 2, W - 2, H - 2);
    p.drawLine(W - 2, 1, W - 2, H - 2);
    return true;
}

} // namespace morvane
