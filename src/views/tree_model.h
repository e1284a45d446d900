#pragma once
// A Qt item model over the item tree of a CMorvaneDoc: one column, the item's
// label and its tree picture. The model holds no copy of the tree; it reads
// the document live, so the owner must bracket every structural change of
// the tree (clear, adoption of a survey, sort) with the reset or insert calls
// below, and removes items through RemoveItem. Interface thread only.
//
// Internal ids are the item handle mixed by a 64-bit odd multiplier (a
// bijection), never sequential numbers: Qt hashes internal ids and sequential
// values collide badly there.
#include "survey/morvane_doc.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <array>

namespace morvane {

class CTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CTreeModel(CMorvaneDoc& doc, QObject* parent = nullptr);

    static quint64 IdOf(ItemHandle item);
    static ItemHandle HandleOfId(quint64 id);

    ItemHandle HandleOf(const QModelIndex& index) const;
    QModelIndex IndexOf(ItemHandle item) const;
    CMorvaneDoc& Document() const { return m_doc; }

    // Brackets for changes of the document's tree.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Brackets for a reordering of children (sorting): items keep their
    // identity, so expansion and selection survive without a reset.
    void BeginReorder();
    void EndReorder();
    // Items were appended as children of `parent` (kRootLevel: the top) after
    // `oldCount` existing children; the tree already holds them.
    void ChildrenAppended(ItemHandle parent, int oldCount);
    // Removes `item` and its subtree from the document (CMorvaneDoc::RemoveItem:
    // the ancestors' totals follow) with the views told row by row, so the
    // other rows keep their expansion, selection and scroll position.
    // Returns what left the totals; nothing for an invalid item.
    ItemFigures RemoveItem(ItemHandle item);
    // Pictures changed (recolouring, expansion): repaint the decorations.
    void PicturesChanged();
    // While a survey shows its first-level folders, items may still gain
    // children, so none is marked as a leaf.
    void SetGrowing(bool growing) { m_growing = growing; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CMorvaneDoc& m_doc;
    std::array<QIcon, 16> m_icons;
    bool m_growing = false;
};

} // namespace morvane
