#pragma once
// The folder tree: the left pane of the main window. A QTreeView over
// CTreeModel that keeps the engine tree's expanded and selected flags in step
// with what it shows (the reports walk the engine tree), colours the folder
// pictures by the two size levels, and accepts a dropped folder as the next
// survey target. Interface thread only.
#include "common/settings.h"
#include "survey/morvane_doc.h"

#include <QTimer>
#include <QTreeView>
#include <string>

namespace morvane {

class CTreeModel;

class CMorvaneView : public QTreeView {
    Q_OBJECT
public:
    // `doc` and `settings` outlive the view.
    CMorvaneView(CMorvaneDoc& doc, Settings& settings, QWidget* parent = nullptr);

    CTreeModel* TreeModel() const { return m_model; }
    CMorvaneDoc& Document() const { return m_doc; }

    // Every item's picture from its record's shown size and the two levels.
    void RecolourItems();
    // Expands every item that has children / collapses the root's children.
    void ExpandAll();
    void CollapseAll();
    // Full path of `item` (none: the selected item); empty without one.
    std::string ItemPath(ItemHandle item = {}) const;
    // The item whose full path equals `path`, ignoring the case of ASCII letters.
    ItemHandle FindItemByPath(const std::string& path) const;

    ItemHandle SelectedItem() const;
    void SelectItem(ItemHandle item);
    QModelIndex IndexOf(ItemHandle item) const;
    ItemHandle HandleOf(const QModelIndex& index) const;

    // Structural changes of the document's tree go between these two: the
    // model is reset, then the view takes the engine's expanded items and
    // selection back.
    void BeginTreeChange();
    void EndTreeChange();
    // Children reordered in place (sorting): expansion, selection and the
    // scroll position stay.
    void BeginReorder();
    void EndReorder();

    // The picture of a folder for a size, expansion and the levels (0 = off).
    static int FolderImageFor(double size, bool expanded, int level1, int level2);
    static int PageImageFor(double size, bool showFiles, int level1, int level2);
    // Makes the column as wide as the widest label in sight, at least the pane.
    void FitLabelColumn();

signals:
    // A folder was dropped on the tree; `path` holds the file system's bytes.
    void FolderDropped(const QByteArray& path);
    // Right click: the frame shows the context menu at `globalPos`.
    void ContextMenuWanted(const QPoint& globalPos);
    // The visible rows moved or changed (scroll, expansion, selection).
    void RowsChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    void RestoreFromEngine();
    // The picture of one item from its record's size, expansion and the levels.
    void Recolour(ItemHandle item);

    CMorvaneDoc& m_doc;
    Settings& m_settings;
    CTreeModel* m_model;
    bool m_bulk = false; // a bulk change runs: one rowsChanged at its end
    QTimer m_fitTimer;   // FitLabelColumn after the current burst of changes
};

} // namespace morvane
