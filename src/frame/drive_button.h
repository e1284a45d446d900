#pragma once
// One button of the drive bar: a volume (or the network button) drawn by hand
// as a pressed or raised face with the drive picture and a short label.
#include <QAbstractButton>
#include <QPixmap>
#include <QString>

namespace morvane {

class CDriveButton : public QAbstractButton {
    Q_OBJECT
public:
    // `fullLabel` is the mount point (shown whole in the tool tip); the face
    // shows `faceLabel`, elided when it is long. `imageIndex` is the drive
    // picture (2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk,
    // 7 network). `network` marks the network button.
    CDriveButton(const QString& fullLabel, const QString& faceLabel, int imageIndex, bool network,
                 QWidget* parent = nullptr);

    // The checked flag is set only by the bar (a click never toggles it).
    void SetDriveChecked(bool checked);
    bool IsDriveChecked() const { return m_checked; }
    bool IsNetwork() const { return m_network; }
    int ImageIndex() const { return m_imageIndex; }
    const QString& FullLabel() const { return m_fullLabel; }
    // The label as it is drawn with the current font.
    QString ShownLabel() const;
    // Width of the drawn label with the current font.
    int LabelWidth() const;

    QSize sizeHint() const override;

signals:
    // A click that asks for this drive: not sent when the button is already
    // checked, always sent by the network button.
    void DriveSelect();
    // The right mouse button was released over the button.
    void RightReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnClicked();
    QPixmap Picture() const;

    QString m_fullLabel;
    QString m_faceLabel;
    int m_imageIndex = 3;
    bool m_network = false;
    bool m_checked = false;
};

// Longest face label before eliding, in average character widths.
inline constexpr int kDriveLabelMaxChars = 12;
// Logical size of the drive pictures.
inline constexpr int kDriveImageSize = 16; // the tree pictures' logical size

// The drive picture `index` (the folder tree's picture set) at `devicePixelRatio`.
QPixmap DrivePicture(int index, qreal devicePixelRatio);

} // namespace morvane
