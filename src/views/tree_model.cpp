#include "views/tree_model.h"

#include "views/tree_images.h"
#include "views/view_style.h"

namespace morvane {

namespace {
constexpr quint64 kMix = 0x9E3779B97F4A7C15ull; // odd: multiplication is a bijection mod 2^64

constexpr quint64 Inverse(quint64 a)
{
    quint64 x = a; // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quint64 kUnmix = Inverse(kMix);
static_assert(kMix * kUnmix == 1, "inverse multiplier");
} // namespace

CTreeModel::CTreeModel(CMorvaneDoc& doc, QObject* parent) : QAbstractItemModel(parent), m_doc(doc)
{
    for (int i = 0; i < kTreeImageCount; ++i)
        m_icons[i] = TreeIcon(i);
}

quint64 CTreeModel::IdOf(ItemHandle item) { return quint64(item.Value()) * kMix; }

ItemHandle CTreeModel::HandleOfId(quint64 id)
{
    const quint64 v = id * kUnmix;
    return v > 0xffffffffull ? ItemHandle{} : ItemHandle::FromValue(static_cast<std::uint32_t>(v));
}

ItemHandle CTreeModel::HandleOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const ItemHandle h = HandleOfId(index.internalId());
    return m_doc.tree.IsValid(h) ? h : ItemHandle{};
}

QModelIndex CTreeModel::IndexOf(ItemHandle item) const
{
    if (!m_doc.tree.IsValid(item))
        return {};
    return createIndex(static_cast<int>(m_doc.tree.Row(item)), 0, IdOf(item));
}

void CTreeModel::BeginReorder() { emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); }

void CTreeModel::EndReorder()
{
    // The internal id names the item; only its row may have changed, and
    // only the indexes whose row did change are handed over (every one is a
    // hash update; the expanded folders of a large tree are many).
    const QModelIndexList all = persistentIndexList();
    QModelIndexList from, to;
    for (const QModelIndex& index : all) {
        const ItemHandle h = HandleOfId(index.internalId());
        if (!m_doc.tree.IsValid(h)) {
            from.append(index);
            to.append(QModelIndex());
        } else if (const int row = static_cast<int>(m_doc.tree.Row(h)); row != index.row()) {
            from.append(index);
            to.append(createIndex(row, index.column(), index.internalId()));
        }
    }
    if (!from.isEmpty())
        changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CTreeModel::ChildrenAppended(ItemHandle parent, int oldCount)
{
    const int now = static_cast<int>(m_doc.tree.ChildCount(parent));
    if (now <= oldCount)
        return;
    // The rows are in the tree already; the begin/end pair only tells the views.
    beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), oldCount, now - 1);
    endInsertRows();
}

ItemFigures CTreeModel::RemoveItem(ItemHandle item)
{
    if (!m_doc.tree.IsValid(item))
        return {};
    const ItemHandle parent = m_doc.tree.Parent(item);
    const int row = static_cast<int>(m_doc.tree.Row(item));
    beginRemoveRows(parent ? IndexOf(parent) : QModelIndex(), row, row);
    const ItemFigures gone = m_doc.RemoveItem(item);
    endRemoveRows();
    return gone;
}

void CTreeModel::PicturesChanged()
{
    // Views repaint decorations on any dataChanged; the top-level range is
    // enough to make them refresh their viewport.
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0, 0), index(n - 1, 0), {Qt::DecorationRole});
}

QModelIndex CTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const ItemHandle p = parent.isValid() ? HandleOf(parent) : kRootLevel;
    if (parent.isValid() && !p)
        return {};
    if (static_cast<std::size_t>(row) >= m_doc.tree.ChildCount(p))
        return {};
    return createIndex(row, 0, IdOf(m_doc.tree.Child(p, static_cast<std::size_t>(row))));
}

QModelIndex CTreeModel::parent(const QModelIndex& child) const
{
    const ItemHandle h = HandleOf(child);
    if (!h)
        return {};
    return IndexOf(m_doc.tree.Parent(h));
}

int CTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const ItemHandle p = parent.isValid() ? HandleOf(parent) : kRootLevel;
    if (parent.isValid() && !p)
        return 0;
    return static_cast<int>(m_doc.tree.ChildCount(p));
}

int CTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool CTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant CTreeModel::data(const QModelIndex& index, int role) const
{
    const ItemHandle h = HandleOf(index);
    if (!h)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return DisplayText(m_doc.tree.Label(h));
    case Qt::DecorationRole: {
        const int image = m_doc.tree.Image(h);
        return image >= 0 && image < kTreeImageCount ? m_icons[image] : QIcon();
    }
    default:
        return {};
    }
}

Qt::ItemFlags CTreeModel::flags(const QModelIndex& index) const
{
    const ItemHandle h = HandleOf(index);
    if (!h)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (!m_growing && !m_doc.tree.HasChildren(h))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace morvane
