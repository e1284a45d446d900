#pragma once
// "エクスプローラと連携": puts "survey with Morvane" into the context menus of
// the file managers (folders and, where a file manager can tell them, mount
// points) or takes it out again. The titles start at "容量調査" each time.
// Modal, interface thread only.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace morvane {

class CExplorerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CExplorerDialog(QWidget* parent = nullptr);

    QLineEdit* FolderTitle() const { return m_folderTitle; }
    QLineEdit* DriveTitle() const { return m_driveTitle; }
    QPushButton* FolderAdd() const { return m_folderAdd; }
    QPushButton* FolderRemove() const { return m_folderRemove; }
    QPushButton* DriveAdd() const { return m_driveAdd; }
    QPushButton* DriveRemove() const { return m_driveRemove; }

private:
    void AddEntry(bool drive);
    void RemoveEntry(bool drive);
    void ReportFailures(const std::vector<std::string>& failures);

    QLineEdit* m_folderTitle;
    QLineEdit* m_driveTitle;
    QPushButton* m_folderAdd;
    QPushButton* m_folderRemove;
    QPushButton* m_driveAdd;
    QPushButton* m_driveRemove;
};

} // namespace morvane
