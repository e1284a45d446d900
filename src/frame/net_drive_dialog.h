#pragma once
// The network drive direct entry: the user types a share spelling.
#include <QDialog>
#include <QString>

class QLineEdit;

namespace morvane {

class CNetDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit CNetDriveDialog(QWidget* parent = nullptr);

    // The entered network path as typed (empty at start).
    QString NetworkPath() const;
    void SetNetworkPath(const QString& path);
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

} // namespace morvane
