#include "settings/explorer_dialog.h"

#include "platform/file_manager_entries.h"
#include "settings/dialog_units.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace morvane {

namespace {
const QString kDefaultTitle = QStringLiteral("容量調査");
} // namespace

CExplorerDialog::CExplorerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("エクスプローラと連携"));
    const CDialogUnits du(font());
    UseTemplateGroupBoxes(this);

    auto* intro = new QLabel(
        QStringLiteral("ｴｸｽﾌﾟﾛｰﾗを右ｸﾘｯｸすると出るﾎﾟｯﾌﾟｱｯﾌﾟﾒﾆｭｰにMorvaneに調査をさせる項目を追加します"), this);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    du.Place(intro, 5, 5, 170, 20);

    // The group boxes first, so that the controls drawn over them stay on top.
    auto* folderGroup = new QGroupBox(QStringLiteral("ﾃﾞｨﾚｸﾄﾘを右ｸﾘｯｸ"), this);
    du.Place(folderGroup, 5, 25, 165, 45);
    auto* driveGroup = new QGroupBox(QStringLiteral("ﾄﾞﾗｲﾌﾞを右ｸﾘｯｸ"), this);
    du.Place(driveGroup, 5, 70, 165, 45);

    auto makeRow = [&](int y, QLineEdit*& edit, QPushButton*& add, QPushButton*& remove) {
        auto* label = new QLabel(QStringLiteral("ﾒﾆｭｰﾀｲﾄﾙ"), this);
        du.Place(label, 15, y, 40, 10);
        edit = new QLineEdit(kDefaultTitle, this);
        du.Place(edit, 60, y, 100, 12);
        label->setBuddy(edit);
        add = new QPushButton(QStringLiteral("設定する"), this);
        du.Place(add, 10, y + 15, 70, 15);
        remove = new QPushButton(QStringLiteral("取り消し"), this);
        du.Place(remove, 90, y + 15, 70, 15);
        for (QPushButton* b : {add, remove})
            b->setAutoDefault(false);
    };
    makeRow(35, m_folderTitle, m_folderAdd, m_folderRemove);
    makeRow(80, m_driveTitle, m_driveAdd, m_driveRemove);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    du.Place(ok, 60, 120, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_folderAdd, &QPushButton::clicked, this, [this] { AddEntry(false); });
    connect(m_folderRemove, &QPushButton::clicked, this, [this] { RemoveEntry(false); });
    connect(m_driveAdd, &QPushButton::clicked, this, [this] { AddEntry(true); });
    connect(m_driveRemove, &QPushButton::clicked, this, [this] { RemoveEntry(true); });

    setFixedSize(du.Size(175, 139));
}

void CExplorerDialog::AddEntry(bool drive)
{
    const QString title = (drive ? m_driveTitle : m_folderTitle)->text();
    if (title.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Morvane"), QStringLiteral("タイトルを入れてください"));
        return;
    }
    // The menus run `morvane`, which users run too, not the window program
    // that this dialog lives in: it starts fast for what needs no window.
    const EntryOutcome outcome = WriteFileManagerEntries(drive ? EntryTarget::Drive : EntryTarget::Folder,
                                                         title.toStdString(), LauncherPath(),
                                                         FileManagerDataHome());
    ReportFailures(outcome.failures);
}

void CExplorerDialog::RemoveEntry(bool drive)
{
    ReportFailures(RemoveFileManagerEntries(drive ? EntryTarget::Drive : EntryTarget::Folder, FileManagerDataHome())
                       .failures);
}

void CExplorerDialog::ReportFailures(const std::vector<std::string>& failures)
{
    if (failures.empty())
        return;
    QString text = QStringLiteral("次のファイルを書き換えられませんでした。");
    for (const std::string& line : failures)
        text += QLatin1Char('\n') + QString::fromStdString(line);
    QMessageBox::warning(this, QStringLiteral("Morvane"), text);
}

} // namespace morvane
