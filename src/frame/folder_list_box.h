#pragma once
// The folder list of the tool bar: entry 0 is the listed folder, the entries
// after it are its subfolders; the selected entry is the next survey's target.
// Double-click or Enter lists the selected entry (entry 0 goes one level up).
#include <QListWidget>
#include <QString>
#include <string>

namespace morvane {

class CFolderListBox : public QListWidget {
    Q_OBJECT
public:
    // The entry's full path as the file system has it (QByteArray); the
    // display role holds the same path with invalid UTF-8 replaced.
    static constexpr int kRawPathRole = Qt::UserRole + 1;
    // Width of the sunken frame drawn around the entries, on every side.
    static constexpr int kFrameWidth = 2;

    explicit CFolderListBox(QWidget* parent = nullptr);

    // Lists `path` (an absolute path, raw bytes). Without `up`: the path and
    // its subfolders, the path selected. With `up`: its parent and the
    // parent's subfolders, the path Selected (no selection when it is not
    // among them). A volume or share root is listed as itself even with `up`.
    // Returns false when the listed folder could not be opened (the list then
    // holds entry 0 alone) or not be read to its end.
    bool ListFolder(const std::string& path, bool up);
    // Lists the selected entry as a double-click does.
    void ActivateSelected();

    std::string EntryPath(int row) const;
    // The selected entry's path; empty when nothing is selected.
    std::string SelectedPath() const;
    QString SelectedDisplayPath() const;
    // What the list draws for an entry: the label and the picture index
    // (0 folder, 1 up, 2 to 6 drive types, 7 share).
    QString EntryLabel(int row) const;
    int EntryImage(int row) const;

    void SetLeftMargin(int margin);
    int LeftMargin() const { return m_leftMargin; }
    void SetMinimumItemHeight(int height);
    int ItemHeight() const;

    // The folder where gvfs shows network shares; entries directly below it
    // are share roots. Default: GvfsRoot() at each listing.
    void SetShareFolder(const std::string& folder)
    {
        m_shareFolder = folder;
        m_shareFolderSet = true;
    }
    // True when `path` is the top of what can be listed: a volume root or a
    // share root.
    bool IsTopFolder(const std::string& path) const;

signals:
    // After every listing and every change of the selection: the selected
    // entry's path (empty when none).
    void TargetChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void EmitTarget();

    int m_leftMargin = 6;
    int m_minItemHeight = 0;
    std::string m_shareFolder;
    bool m_shareFolderSet = false;
    bool m_filling = false;
};

} // namespace morvane
