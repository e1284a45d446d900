#include "backupsim/backup_copy_run.h"

#include "backup/backup_layout.h"
#include "backupsim/backup_dialog.h"
#include "common/format.h"
#include "common/path_utils.h"

#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <sys/stat.h>

namespace morvane {

namespace {

const QString kConfirmCaption = QStringLiteral("確認だよ～ん");

QString Q(const std::string& s) { return QString::fromUtf8(ToValidUtf8(s).c_str()); }

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CBackupCopyRun::CBackupCopyRun(CBackupDialog* dialog) : QObject(dialog), m_dialog(dialog)
{
    folderTest = IsFolder;
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (!m_progress)
            return;
        FileOpProgress p;
        {
            std::lock_guard lock(m_mutex);
            p = m_latest;
        }
        // Whole KiB keep the bar within int range for any size.
        const auto total = static_cast<int>(std::min<std::uint64_t>(p.bytesTotal / 1024 + 1, INT32_MAX));
        m_progress->setMaximum(total);
        m_progress->setValue(static_cast<int>(std::min<std::uint64_t>(p.bytesDone / 1024, INT32_MAX)));
        m_progress->setLabelText(Q(p.current));
    });
}

CBackupCopyRun::~CBackupCopyRun()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void CBackupCopyRun::Cancel()
{
    m_cancel = true;
    std::lock_guard lock(m_mutex);
    m_answered.notify_all();
}

void CBackupCopyRun::Start()
{
    if (Running())
        return;
    CBackupDialog& d = *m_dialog;
    const std::string dest = QFile::encodeName(d.DestinationEdit()->text()).toStdString();
    const bool fullPaths = d.FullPathsCheck()->isChecked();
    std::vector<std::string> active;
    std::size_t rows = 0;
    for (int i = 0; i + 1 < d.List()->topLevelItemCount(); ++i) {
        ++rows;
        const auto index = static_cast<std::size_t>(d.List()->topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
        const auto& entry = d.Candidates().At(index);
        if (!entry.record.IsCancelled())
            active.push_back(entry.path);
    }
    if (dest.empty() || dest.front() != '/') {
        d.Ask(QMessageBox::Information, QStringLiteral("Morvane"), QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先を選択してください"));
        return;
    }
    m_cancel = false;
    m_summary.clear();
    d.CopyButton()->setEnabled(false);
    // Shown when the checks or the copy take a while; its cancel ends either.
    m_progress = new QProgressDialog(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先を確認しています…"), QStringLiteral("中断"), 0, 1, &d);
    m_progress->setWindowTitle(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ実行"));
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(500);
    connect(m_progress, &QProgressDialog::canceled, this, &CBackupCopyRun::Cancel);
    m_thread = std::thread(&CBackupCopyRun::Work, this, std::move(active), rows, dest, fullPaths);
}

bool CBackupCopyRun::Prepare(const std::vector<std::string>& candidates, std::size_t rows, const std::string& dest)
{
    // Checked before anything is made: a destination inside a candidate would
    // be copied into itself.
    if (const std::string hit = FindDestinationOverlap(candidates, dest); !hit.empty()) {
        AskOnInterface(QMessageBox::Warning, QStringLiteral("Morvane"),
                       Q(hit) + QStringLiteral("\n") + QString::fromUtf8(kDestinationOverlapMessage), QMessageBox::Ok);
        return false;
    }
    if (!folderTest(dest)) {
        if (AskOnInterface(QMessageBox::Question, kConfirmCaption,
                           QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先のﾌｫﾙﾀﾞがありません。作成しますか？"),
                           QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
            return false;
        if (!CreateFolderPath(dest, folderTest)) {
            AskOnInterface(QMessageBox::Warning, QStringLiteral("残念"), QStringLiteral("ﾌｫﾙﾀﾞの作成に失敗しました"),
                           QMessageBox::Ok);
            return false;
        }
    }
    if (rows == 0)
        return false;
    return AskOnInterface(QMessageBox::Question, kConfirmCaption, QStringLiteral("ｺﾋﾟｰを行います。"),
                          QMessageBox::Ok | QMessageBox::Cancel)
           == QMessageBox::Ok;
}

void CBackupCopyRun::Work(std::vector<std::string> candidates, std::size_t rows, std::string dest, bool fullPaths)
{
    // Every post below is joined by Done() or by the destructor, so `this`
    // outlives it.
    if (!Prepare(candidates, rows, dest) || m_cancel) {
        QMetaObject::invokeMethod(this, [this] { Done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { m_progressTimer->start(); }, Qt::QueuedConnection);
    Totals totals;
    FileOpOptions options;
    options.cancel = &m_cancel;
    options.askOverwrite = [this](const OverwriteQuestion& q) { return AskOverwrite(q); };
    options.progress = [this](const FileOpProgress& p) {
        std::lock_guard lock(m_mutex);
        m_latest = p;
    };
    for (const BackupCopyStep& step : PlanBackupCopy(candidates, dest, fullPaths)) {
        if (m_cancel)
            break;
        if (!folderTest(step.target) && !CreateFolderPath(step.target, folderTest)) {
            totals.errors.push_back({step.target, FileOpErrorKind::System, errno});
            continue;
        }
        const FileOpResult r = RunFileOperation(BackupCopyItems(step), options);
        totals.files += r.filesDone;
        totals.folders += r.foldersDone;
        totals.bytes += r.bytesDone;
        totals.skipped += r.skipped;
        totals.errors.insert(totals.errors.end(), r.errors.begin(), r.errors.end());
        if (r.cancelled) {
            totals.cancelled = true;
            break;
        }
    }
    totals.cancelled = totals.cancelled || m_cancel;
    QMetaObject::invokeMethod(this, [this, totals = std::move(totals)]() mutable { Done(std::move(totals)); },
                              Qt::QueuedConnection);
}

QMessageBox::StandardButton CBackupCopyRun::AskOnInterface(QMessageBox::Icon icon, const QString& caption,
                                                           const QString& text, QMessageBox::StandardButtons buttons)
{
    {
        std::lock_guard lock(m_mutex);
        m_answer.reset();
        if (m_cancel)
            return QMessageBox::Cancel; // nothing more is asked after a cancel
    }
    QMetaObject::invokeMethod(
        this,
        [this, icon, caption, text, buttons] {
            const auto b = m_cancel ? QMessageBox::Cancel : m_dialog->Ask(icon, caption, text, buttons);
            std::lock_guard lock(m_mutex);
            m_answer = b;
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    // A cancel (the progress window, or the dialog going away) ends the wait.
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_cancel.load(); });
    return m_answer.value_or(QMessageBox::Cancel);
}

OverwriteChoice CBackupCopyRun::AskOverwrite(const OverwriteQuestion& q)
{
    const QString text = Q(q.target) + QStringLiteral("\nは既に存在します。置き換えますか？");
    const auto b = AskOnInterface(QMessageBox::Question, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ実行"), text,
                                  QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll
                                      | QMessageBox::Cancel);
    return b == QMessageBox::Yes        ? OverwriteChoice::Replace
           : b == QMessageBox::YesToAll ? OverwriteChoice::ReplaceAll
           : b == QMessageBox::No       ? OverwriteChoice::Skip
           : b == QMessageBox::NoToAll  ? OverwriteChoice::SkipAll
                                        : OverwriteChoice::Cancel;
}

void CBackupCopyRun::Done(std::optional<Totals> ended)
{
    if (m_thread.joinable())
        m_thread.join();
    m_progressTimer->stop();
    delete m_progress;
    m_progress = nullptr;
    if (!ended) {
        emit Finished();
        return;
    }
    Totals& totals = *ended;
    QString text = totals.cancelled ? QStringLiteral("ｺﾋﾟｰを中断しました。\n") : QStringLiteral("ｺﾋﾟｰが終わりました。\n");
    text += QStringLiteral("ｺﾋﾟｰしたﾌｧｲﾙ: %1 個 (%2 ﾊﾞｲﾄ)\n")
                .arg(totals.files)
                .arg(QString::fromStdString(GroupDigits(std::to_string(totals.bytes))));
    text += QStringLiteral("作成したﾌｫﾙﾀﾞ: %1 個\n").arg(totals.folders);
    text += QStringLiteral("ｽｷｯﾌﾟ: %1 個\n").arg(totals.skipped);
    text += QStringLiteral("失敗: %1 個").arg(totals.errors.size());
    const std::size_t shown = std::min<std::size_t>(totals.errors.size(), 10);
    for (std::size_t i = 0; i < shown; ++i)
        text += QStringLiteral("\n") + Q(DescribeFileOpError(totals.errors[i]));
    if (totals.errors.size() > shown)
        text += QStringLiteral("\n…");
    m_summary = text;
    m_dialog->Ask(totals.errors.empty() ? QMessageBox::Information : QMessageBox::Warning,
                  QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ実行"), text);
    emit Finished();
}

} // namespace morvane
