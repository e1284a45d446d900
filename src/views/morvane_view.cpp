#include "views/morvane_view.h"

#include "common/path_utils.h"
#include "views/tree_model.h"
#include "views/view_style.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace morvane {

CMorvaneView::CMorvaneView(CMorvaneDoc& doc, Settings& settings, QWidget* parent)
    : QTreeView(parent), m_doc(doc), m_settings(settings), m_model(new CTreeModel(doc, this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true); // one row height for every item: the graph pane relies on it
    setIndentation(12);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Labels are never cut: the one column is as wide as the widest label in
    // sight (at least the pane), and the horizontal scroll bar reaches its end.
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideNone);
    setFont(FontFromRecord(settings.font));

    connect(this, &QTreeView::expanded, this, &CMorvaneView::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &CMorvaneView::OnCollapsed);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CMorvaneView::RowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CMorvaneView::RowsChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CMorvaneView::RowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CMorvaneView::RowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &CMorvaneView::RowsChanged);
    // Once per burst of changes (an expand-all expands every item), after
    // the view has laid out its rows.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &CMorvaneView::FitLabelColumn);
    connect(this, &CMorvaneView::RowsChanged, &m_fitTimer, qOverload<>(&QTimer::start));
}

void CMorvaneView::FitLabelColumn()
{
    int widest = 0;
    const int bottom = viewport()->height();
    for (QModelIndex i = indexAt(QPoint(0, 0)); i.isValid(); i = indexBelow(i)) {
        const QRect r = visualRect(i);
        if (r.top() >= bottom)
            break;
        widest = std::max(widest, r.left() + horizontalOffset() + sizeHintForIndex(i).width());
    }
    const int width = std::max(widest + 2, viewport()->width());
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
}

void CMorvaneView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    m_fitTimer.start();
}

void CMorvaneView::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_fitTimer.start();
}

QModelIndex CMorvaneView::IndexOf(ItemHandle item) const { return m_model->IndexOf(item); }
ItemHandle CMorvaneView::HandleOf(const QModelIndex& index) const { return m_model->HandleOf(index); }

int CMorvaneView::FolderImageFor(double size, bool expanded, int level1, int level2)
{
    if (level1 != 0 && size >= level1)
        return expanded ? kImageFolderOpenRed : kImageFolderRed;
    if (level2 != 0 && size >= level2)
        return expanded ? kImageFolderOpenBlue : kImageFolderBlue;
    return expanded ? kImageFolderOpen : kImageFolder;
}

int CMorvaneView::PageImageFor(double size, bool showFiles, int level1, int level2)
{
    if (!showFiles)
        return kImagePage;
    if (level1 != 0 && size >= level1)
        return kImagePageRed;
    if (level2 != 0 && size >= level2)
        return kImagePageBlue;
    return kImagePage;
}

void CMorvaneView::Recolour(ItemHandle h)
{
    ItemTree& tree = m_doc.tree;
    const std::int32_t rec = m_doc.FindRecordByItem(0, h);
    if (rec < 0)
        return;
    const double s = m_doc.ShownSize(m_doc.records[rec]);
    switch (tree.Image(h)) {
    case kImageFolder: case kImageFolderBlue: case kImageFolderRed:
    case kImageFolderOpen: case kImageFolderOpenBlue: case kImageFolderOpenRed:
        tree.SetImage(h, FolderImageFor(s, tree.IsExpanded(h), m_settings.level1, m_settings.level2));
        break;
    case kImagePage: case kImagePageBlue: case kImagePageRed:
        tree.SetImage(h, PageImageFor(s, (m_settings.bitOption1 & kBitShowFiles) != 0, m_settings.level1,
                                      m_settings.level2));
        break;
    default:
        break; // drive and share pictures of a survey root stay
    }
}

void CMorvaneView::RecolourItems()
{
    // Every item that has a record is reached through its record: the same
    // items as a walk of the tree, without the walk.
    ItemTree& tree = m_doc.tree;
    for (std::size_t i = 0, n = m_doc.records.size(); i < n; ++i) {
        const ItemHandle h = m_doc.records[i].treeItem;
        if (tree.IsValid(h))
            Recolour(h);
    }
    m_model->PicturesChanged();
    viewport()->update();
}

namespace {
int OpenPicture(int image)
{
    switch (image) {
    case kImageFolder: return kImageFolderOpen;
    case kImageFolderBlue: return kImageFolderOpenBlue;
    case kImageFolderRed: return kImageFolderOpenRed;
    default: return image;
    }
}
int ClosedPicture(int image)
{
    switch (image) {
    case kImageFolderOpen: return kImageFolder;
    case kImageFolderOpenBlue: return kImageFolderBlue;
    case kImageFolderOpenRed: return kImageFolderRed;
    default: return image;
    }
}
} // namespace

void CMorvaneView::OnExpanded(const QModelIndex& index)
{
    const ItemHandle h = HandleOf(index);
    if (!h)
        return;
    m_doc.tree.SetExpanded(h, true);
    m_doc.tree.SetImage(h, OpenPicture(m_doc.tree.Image(h)));
    if (!m_bulk)
        emit RowsChanged();
}

void CMorvaneView::OnCollapsed(const QModelIndex& index)
{
    const ItemHandle h = HandleOf(index);
    if (!h)
        return;
    m_doc.tree.SetExpanded(h, false);
    m_doc.tree.SetImage(h, ClosedPicture(m_doc.tree.Image(h)));
    if (!m_bulk)
        emit RowsChanged();
}

void CMorvaneView::ExpandAll()
{
    ExpandAllItems(m_doc.tree);
    RecolourItems();
    expandAll(); // one layout pass; it emits no per-item signals
    viewport()->update();
    emit RowsChanged();
}

void CMorvaneView::CollapseAll()
{
    ItemTree& tree = m_doc.tree;
    const ItemHandle root = tree.FirstRoot();
    if (!root)
        return;
    CollapseRootChildren(tree);
    // With a layout pending, collapse() only forgets the expansion: no
    // per-item relayout of a large tree.
    scheduleDelayedItemsLayout();
    m_bulk = true;
    for (std::size_t i = 0, n = tree.ChildCount(root); i < n; ++i) {
        const ItemHandle c = tree.Child(root, i);
        if (tree.HasChildren(c))
            collapse(IndexOf(c));
    }
    m_bulk = false;
    // Only the root's children changed their expansion: their pictures are
    // the only ones a full recolouring would change.
    Recolour(root);
    for (std::size_t i = 0, n = tree.ChildCount(root); i < n; ++i)
        Recolour(tree.Child(root, i));
    m_model->PicturesChanged();
    viewport()->update();
    emit RowsChanged();
}

std::string CMorvaneView::ItemPath(ItemHandle item) const
{
    if (!item)
        item = SelectedItem();
    return item ? m_doc.ItemPath(item) : std::string();
}

ItemHandle CMorvaneView::FindItemByPath(const std::string& path) const
{
    const ItemTree& tree = m_doc.tree;
    // Byte for byte: a Linux folder may have siblings that differ only in case.
    std::string remaining = path;
    ItemHandle item = tree.FirstRoot();
    while (item) {
        const std::string text(tree.Label(item));
        if (text == remaining)
            return item;
        bool descend = false;
        if (!text.empty() && text.size() < remaining.size() && remaining.compare(0, text.size(), text) == 0) {
            if (text.back() == '/') {
                remaining.erase(0, text.size());
                descend = true;
            } else if (remaining[text.size()] == '/') {
                remaining.erase(0, text.size() + 1);
                descend = true;
            }
        }
        item = descend ? tree.FirstChild(item) : tree.NextSibling(item);
    }
    return {};
}

ItemHandle CMorvaneView::SelectedItem() const
{
    const ItemHandle h = HandleOf(currentIndex());
    return h;
}

void CMorvaneView::SelectItem(ItemHandle item)
{
    const QModelIndex index = IndexOf(item);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
}

void CMorvaneView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    m_doc.tree.Select(HandleOf(current));
    emit RowsChanged();
}

void CMorvaneView::BeginTreeChange() { m_model->BeginReset(); }

void CMorvaneView::EndTreeChange()
{
    m_model->EndReset();
    RestoreFromEngine();
}

void CMorvaneView::BeginReorder() { m_model->BeginReorder(); }

void CMorvaneView::EndReorder()
{
    m_model->EndReorder();
    emit RowsChanged();
}

void CMorvaneView::RestoreFromEngine()
{
    const ItemTree& tree = m_doc.tree;
    // With a layout pending, expand() only records the index; the one layout
    // that follows walks just the expanded part of the tree.
    scheduleDelayedItemsLayout();
    m_bulk = true;
    for (ItemHandle h = tree.FirstRoot(); h; h = NextExpandedItem(tree, h)) {
        if (tree.IsExpanded(h) && tree.HasChildren(h))
            expand(IndexOf(h));
    }
    m_bulk = false;
    const ItemHandle sel = tree.Selected();
    if (tree.IsValid(sel))
        SelectItem(sel);
    emit RowsChanged();
}

void CMorvaneView::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the context menu for the current selection and
    // leaves the selection as it is.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CMorvaneView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    emit ContextMenuWanted(event->globalPos());
}

void CMorvaneView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMorvaneView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMorvaneView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The name's bytes as the file system has them: a name that is not valid
    // UTF-8 arrives percent-encoded and would not survive a QString.
    QByteArray path = QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1());
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const std::string bytes(path.constData(), std::size_t(path.size()));
    if (FolderExists(bytes)) {
        emit FolderDropped(path);
        return;
    }
    if (!FileExists(bytes))
        return; // vanished or never there: nothing happens
    QMessageBox::information(this, QStringLiteral("お知らせ"),
                             QStringLiteral("フォルダ（ディレクトリ）をドロップしてください"));
}

} // namespace morvane
