#include "settings/option_page2.h"

#include "platform/file_manager_entries.h"
#include "settings/dialog_units.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace morvane {

namespace {

// Programs only: files that may be executed, and folders to walk. (The file
// dialog's own permission filter hides by the permissions not asked for.)
class ExecutablesOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

QString ChooseExecutable(QWidget* owner, const QString& title, const QString& folder)
{
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ExecutablesOnly(&dialog));
    dialog.setNameFilter(QStringLiteral("実行ファイル (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// The setting is a command line that is split as a shell would split it:
// a program path with blanks or quotes must be quoted to stay one word.
QString CommandWord(const QString& path)
{
    static const QString kPlain = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%=");
    for (const QChar c : path)
        if (!kPlain.contains(c))
            return QString::fromStdString(ShellQuoted(path.toStdString()));
    return path;
}

} // namespace

COptionPage2::COptionPage2(const OptionValues& values, QWidget* parent) : QWidget(parent)
{
    m_chooseProgram = [this](const QString& title, const QString& folder) {
        return ChooseExecutable(this, title, folder);
    };
    const CDialogUnits du(font());
    UseTemplateGroupBoxes(this);
    auto* levels = new QGroupBox(QStringLiteral("ﾌｫﾙﾀﾞの色を変えるしきい値"), this);
    du.Place(levels, 5, 5, 160, 55);
    auto* filer = new QGroupBox(QStringLiteral("ﾌｧｲﾙ詳細ｳｨﾝﾄﾞｳ用ｱﾌﾟﾘ"), this);
    du.Place(filer, 6, 63, 159, 39);

    auto label = [&](const char* text, int x, int y, int w, int h) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        du.Place(l, x, y, w, h);
        return l;
    };
    label("赤色ﾌｫﾙﾀﾞ(bytes)", 10, 15, 70, 10);
    m_level1 = new QLineEdit(this);
    du.Place(m_level1, 80, 15, 80, 10);
    label("青色ﾌｫﾙﾀﾞ(bytes)", 10, 30, 70, 10);
    m_level2 = new QLineEdit(this);
    du.Place(m_level2, 80, 30, 80, 10);
    label("赤＞青に設定します。", 10, 45, 145, 8);
    m_extFiler = new QLineEdit(this);
    du.Place(m_extFiler, 12, 75, 108, 12);
    m_browse = new QPushButton(QStringLiteral("参照"), this);
    m_browse->setAutoDefault(false);
    du.Place(m_browse, 126, 75, 33, 12);
    label("空白の場合は内蔵ﾌｧｲﾗを使用します", 12, 90, 147, 9);

    m_level1->setText(QString::number(values.level1));
    m_level2->setText(QString::number(values.level2));
    m_extFiler->setText(QString::fromStdString(values.extFiler));
    connect(m_browse, &QPushButton::clicked, this, &COptionPage2::Browse);
    setMinimumSize(du.Size(239, 134));
}

void COptionPage2::Browse()
{
    const QString current = m_extFiler->text().trimmed();
    const QString folder = current.startsWith(QLatin1Char('/')) ? QFileInfo(current).absolutePath() : QDir::homePath();
    const QString chosen = m_chooseProgram(QStringLiteral("ファイラーの指定"), folder);
    if (!chosen.isEmpty())
        m_extFiler->setText(CommandWord(chosen));
}

bool COptionPage2::Save(OptionValues& values)
{
    const std::optional<int> level1 = TakeFieldNumber(m_level1, false);
    if (!level1)
        return false;
    const std::optional<int> level2 = TakeFieldNumber(m_level2, false);
    if (!level2)
        return false;
    values.level1 = *level1;
    values.level2 = *level2;
    values.extFiler = m_extFiler->text().toStdString();
    return true;
}

} // namespace morvane
