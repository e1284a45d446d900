#pragma once
// The drive information dialog: the geometry of the current target as the
// last selection read it. It reads nothing from the disk itself.
#include "platform/volumes.h"

#include <QDialog>
#include <QStringList>

class QLabel;

namespace morvane {

class CDriveInfoDialog : public QDialog {
    Q_OBJECT
public:
    CDriveInfoDialog(const QString& driveLabel, const DriveGeometry& geometry, QWidget* parent = nullptr);
    // The five lines: title line, sectors per cluster, bytes per sector,
    // free clusters, total clusters ("????" for values when sectors per
    // cluster is 0).
    static QStringList Lines(const QString& driveLabel, const DriveGeometry& geometry);
    QString LineText(int line) const;

private:
    QLabel* m_lines[5] = {};
};

} // namespace morvane
