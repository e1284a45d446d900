#pragma once
// The upper part of the main window's tool bar: one button per volume plus the
// network button, the folder list beside them and the START button below.
// It owns the survey target (the folder list's selected entry) and the
// geometry of the current target's volume; the main frame owns the document,
// the status bar and the title, and follows the signals.
#include "common/settings.h"
#include "platform/volumes.h"

#include <QString>
#include <QWidget>
#include <vector>

class QKeyEvent;
class QPushButton;

namespace morvane {

class CDriveButton;
class CFolderListBox;

class CDriveBar : public QWidget {
    Q_OBJECT
public:
    // `settings` outlives the bar (Orikaesi, ShowNetwork, ToolBarFont, first start).
    CDriveBar(Settings& settings, std::vector<Volume> volumes, QWidget* parent = nullptr);
    ~CDriveBar() override;

    // The survey target: the folder list's selected entry; empty when none.
    QString targetPath() const;
    // The current drive label (a mount point, or the share as typed) and the
    // geometry that the last selection read.
    QString currentDriveLabel() const;
    DriveGeometry geometry() const;
    bool geometryKnown() const;

    // Makes button `index` (a volume or the network button) the target, as a
    // click does; for the network button `path` is the chosen share. Returns
    // false when nothing changed.
    bool SelectDrive(int index, const QString& path = {});
    // Makes a folder the target: its volume's button checked, its parent
    // listed with the folder selected.
    void SelectPath(const QString& path);
    // The network direct entry dialog (menu command and right click on the
    // network button).
    void openNetworkEntry();
    // Keyboard rules of the main window: Tab cycles folder list -> tree ->
    // START -> folder list, Enter on START starts, a letter selects a volume.
    // Returns true when the key was consumed. `tree` is the folder tree widget.
    bool handleKey(QKeyEvent* event, QWidget* tree);
    // After a change of Orikaesi or of the tool bar font.
    void applyToolBarFont();
    void layOutBar();

    CFolderListBox* folderList() const;
    QPushButton* startButton() const;
    const std::vector<CDriveButton*>& driveButtons() const;
    int defaultDriveIndex() const;

signals:
    // The folder list's selection changed: the title shows `path`.
    void targetChanged(const QString& path);
    // A volume was selected and queried (ok false: the query failed); the
    // frame refreshes the document's figures and the status bar.
    void driveQueried(const morvane::DriveGeometry& geometry, bool ok);
    // START was clicked, or Enter pressed on it.
    void startRequested();

private:
    struct Private;
    Private* d;
};

} // namespace morvane
