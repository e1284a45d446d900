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
    QString networkPath() const;
    void setNetworkPath(const QString& path);
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

} // namespace morvane
