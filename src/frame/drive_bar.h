#pragma once
// The upper part of the main window's tool bar: one button per volume plus the
// network button, the folder list beside them and the START button below.
// It owns the survey target (the folder list's selected entry) and the
// geometry of the current target's volume; the main frame owns the document,
// the status bar and the title, and follows the signals.
#include "common/settings.h"
#include "frame/notice.h"
#include "platform/volumes.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace morvane {

class CDriveButton;
class CFolderListBox;

// What the layout of the bar depends on, in pixels.
struct DriveBarMetrics {
    int labelWidth = 0;  // the widest button label (at least "W:") in the tool bar font
    int textHeight = 0;  // the tool bar font's line height
    int imageWidth = 16;
    int imageHeight = 16;
    int sampleWidth = 0; // the sample path that sets the folder list's width
};

// Where everything of the bar goes, in the bar's coordinates.
struct DriveBarLayout {
    int wrap = 0;           // buttons per row
    int rows = 0;
    int rowHeight = 0;
    int buttonWidth = 0;
    int separatorWidth = 0; // the button area: buttonWidth x min(count, wrap)
    std::vector<QRect> buttons;
    QRect separator;        // the button area with START below the rows
    QRect folderList;       // the folder list including its sunken frame
    QRect start;
    QSize size;             // the whole bar
};
inline constexpr int kDriveBarMargin = 2; // around the bar
inline constexpr int kDriveBarGap = 8;    // between the button area and the folder list
// Pure layout rule: `count` buttons, `orikaesi` buttons per row (0 = one row).
DriveBarLayout ComputeDriveBarLayout(int count, int orikaesi, const DriveBarMetrics& metrics);

class CDriveBar : public QWidget {
    Q_OBJECT
public:
    // `settings` outlives the bar (Orikaesi, ShowNetwork, ToolBarFont, first
    // start). The bar's messages (a volume that cannot be used, geometry that
    // cannot be read) go to `notices`, already while the bar is being built;
    // without one they are message boxes.
    CDriveBar(Settings& settings, std::vector<Volume> volumes, NoticeHandler notices, QWidget* parent = nullptr);
    ~CDriveBar() override;

    // The survey target: the folder list's selected entry; empty when none.
    QString TargetPath() const;
    // The same path byte for byte (names that are not valid UTF-8 included).
    std::string TargetPathBytes() const;
    // The current drive label (a mount point, or the share as typed) and the
    // geometry that the last selection read.
    QString CurrentDriveLabel() const;
    DriveGeometry Geometry() const;
    bool GeometryKnown() const;

    // Makes button `index` (a volume or the network button) the target, as a
    // click does; for the network button `path` is the chosen share. Returns
    // false when nothing changed.
    bool SelectDrive(int index, const QString& path = {});
    // Makes a folder the target: its volume's button checked, its parent
    // listed with the folder selected.
    void SelectPath(const QString& path);
    // SelectPath for a path given as the file system's bytes.
    void SelectPathBytes(const std::string& path);
    // The network direct entry dialog (menu command and right click on the
    // network button).
    void OpenNetworkEntry();
    // The first volume whose button label begins with `letter` (either
    // case); -1 when none does.
    int DriveIndexForLetter(QChar letter) const;
    // After a change of Orikaesi or of the tool bar font.
    void ApplyToolBarFont();
    void LayOutBar();

    CFolderListBox* FolderList() const;
    QPushButton* StartButton() const;
    const std::vector<CDriveButton*>& DriveButtons() const;
    int DefaultDriveIndex() const;
    // Index of the network button; -1 when there is none.
    int NetworkButtonIndex() const;
    // The layout that layOutBar applied last.
    const DriveBarLayout& CurrentLayout() const;

    // The network button's folder chooser (title, start folder) -> chosen
    // folder or empty; default QFileDialog::getExistingDirectory.
    void SetFolderChooser(std::function<QString(const QString&, const QString&)> chooser);
    // Where typed shares are looked for and what counts as the network;
    // default SystemShareSources(), read at each use.
    void SetShareSources(ShareSources sources);

signals:
    // The folder list's selection changed: the title shows `path`.
    void TargetChanged(const QString& path);
    // A volume was selected and queried (ok false: the query failed); the
    // frame refreshes the document's figures and the status bar.
    void DriveQueried(const morvane::DriveGeometry& geometry, bool ok);
    // START was clicked, or Enter pressed on it.
    void StartRequested();

private:
    struct Private;
    Private* d;
};

} // namespace morvane
