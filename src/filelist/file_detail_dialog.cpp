#include "filelist/file_detail_dialog.h"

#include "common/path_utils.h"
#include "settings/dialog_units.h"
#include "platform/trash.h"
#include "survey/scanner.h"
#include "views/tree_images.h"
#include "views/view_style.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <sys/stat.h>

namespace morvane {

namespace {

constexpr int kMaxErrorLines = 20;

QString TrashReason(const TrashOutcome& o)
{
    switch (o.kind) {
    case TrashErrorKind::Vanished:
        return QStringLiteral("見つかりません");
    case TrashErrorKind::NoTrash:
        return QStringLiteral("このボリュームにはごみ箱がありません");
    case TrashErrorKind::System:
    case TrashErrorKind::None:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(o.code));
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("ファイルの削除の確認"), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

CFileDetailDialog::CFileDetailDialog(QWidget* parent)
    : QDialog(parent), m_job(this, QStringLiteral("ファイル詳細"))
{
    m_title = QStringLiteral("ファイル詳細");
    setWindowTitle(m_title);
    setWindowIcon(AppIcon());
    setSizeGripEnabled(true);
    confirmer = &AskYesNo;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_editMenu = m_menuBar->addMenu(QStringLiteral("編集(&E)"));
    m_delete = m_editMenu->addAction(QStringLiteral("削除(&D)"));
    connect(m_delete, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(m_editMenu, &QMenu::aboutToShow, this, &CFileDetailDialog::UpdateMenu);
    layout->setMenuBar(m_menuBar);

    // The client area: list and button placed by hand and kept anchored.
    auto* client = new QWidget(this);
    layout->addWidget(client);
    m_anchors = std::make_unique<CAnchoredWidgets>(client);
    m_list = new CFileListCtrl(client);
    m_ok = new QPushButton(QStringLiteral("OK"), client);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // The window's size and places in dialog units of its font.
    const CDialogUnits du(font());
    const auto dx = [&du](int u) { return du.X(u); };
    const auto dy = [&du](int u) { return du.Y(u); };
    client->resize(dx(296), dy(152));
    m_list->setGeometry(dx(5), dy(5), dx(285), dy(125));
    m_ok->setGeometry(dx(125), dy(135), dx(50), std::max(dy(14), m_ok->sizeHint().height()));
    m_anchors->Start();
    m_anchors->Anchor(m_list, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_anchors->Anchor(m_ok, ANCHOR_HCENTER | ANCHOR_BOTTOM | ANCHOR_KEEPWIDTH | ANCHOR_KEEPHEIGHT);
    client->installEventFilter(this);
    resize(dx(296), dy(152) + m_menuBar->sizeHint().height());

    m_list->installEventFilter(this);
    m_list->SetOwner([this](int code, CFileListCtrl* list) { return OnListNotify(code, list); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CFileDetailDialog::UpdateMenu);
    connect(m_list->Model(), &QAbstractItemModel::modelReset, this, &CFileDetailDialog::UpdateMenu);
    connect(m_list, &CFileListCtrl::FilesDropped, this, &CFileDetailDialog::CopyIn);
    UpdateMenu();
}

CFileDetailDialog::~CFileDetailDialog() = default;

void CFileDetailDialog::showEvent(QShowEvent* event)
{
    if (!m_started) {
        m_started = true;
        m_list->SetOptions(m_list->Options() | 1); // folder sizes from the owner
        if (!m_startFolder.empty()) {
            m_list->SetSort(kColSize, -1, false); // largest first
            m_list->ListFolder(m_startFolder);
        }
        if (!m_windowRect.isEmpty())
            setGeometry(m_windowRect);
        m_list->setFocus();
    }
    QDialog::showEvent(event);
}

bool CFileDetailDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // The list never sees Delete; its release runs the delete command.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
                DeleteSelected();
            return true;
        }
    }
    if (watched != m_list && event->type() == QEvent::Resize)
        m_anchors->Relayout();
    return QDialog::eventFilter(watched, event);
}

long CFileDetailDialog::OnListNotify(int code, CFileListCtrl* list)
{
    if (code == kNotifyListed)
        setWindowTitle(m_title + QLatin1Char(' ') + DisplayText(list->CurrentFolder()));
    return m_ownerNotify ? m_ownerNotify(code, list) : 0;
}

void CFileDetailDialog::UpdateMenu()
{
    const std::vector<int> rows = m_list->SelectedRows();
    const bool onlyParent = rows.size() == 1 && m_list->Model()->Row(rows.front()).parent;
    m_delete->setEnabled(!rows.empty() && !onlyParent);
}

void CFileDetailDialog::ShowErrors(const QString& headline, const std::vector<QString>& lines)
{
    QString text = headline + QStringLiteral("\n");
    for (std::size_t i = 0; i < lines.size() && i < kMaxErrorLines; ++i)
        text += QStringLiteral("\n") + lines[i];
    if (lines.size() > kMaxErrorLines)
        text += QStringLiteral("\nほか %1 件").arg(lines.size() - kMaxErrorLines);
    QMessageBox::warning(this, QStringLiteral("お知らせ"), text);
}

bool CFileDetailDialog::DeleteSelected()
{
    if (m_job.Running())
        return false;
    m_deletedFolders.clear();
    m_deletedFiles.clear();
    m_deletedBytes = 0;
    m_deletedAllocated = 0;

    struct Doomed {
        std::string path;
        std::string name;
        bool folder;
        double bytes;
    };
    std::vector<Doomed> doomed;
    for (int row : m_list->SelectedRows()) {
        std::string path, name;
        if (!m_list->EntryPath(row, path) || !m_list->EntryName(row, name))
            continue; // ".."
        struct stat st;
        const bool there = ::lstat(path.c_str(), &st) == 0;
        // Gone already: still passed on, so the failure is named.
        doomed.push_back({path, name, there && S_ISDIR(st.st_mode), there ? static_cast<double>(st.st_size) : 0.0});
    }
    if (doomed.empty())
        return false;
    const QString question =
        doomed.size() == 1
            ? QStringLiteral("'%1' をごみ箱に移しますか？").arg(DisplayText(doomed.front().name))
            : QStringLiteral("これら %1 個の項目をごみ箱に移しますか？").arg(doomed.size());
    if (!confirmer || !confirmer(this, question))
        return false;

    std::vector<TrashOutcome> outcomes(doomed.size());
    std::size_t reached = 0;
    m_job.Run([&](CFileJob& job) {
        CTrash trash;
        for (; reached < doomed.size(); ++reached) {
            if (job.CancelFlag().load())
                break;
            job.Progress(reached, doomed.size(), doomed[reached].path);
            outcomes[reached] = trash.Trash(doomed[reached].path);
        }
    });

    std::vector<QString> failures;
    std::size_t gone = 0;
    for (std::size_t i = 0; i < reached; ++i) {
        const Doomed& d = doomed[i];
        if (!outcomes[i].ok) {
            failures.push_back(DisplayText(d.name) + QStringLiteral(": ") + TrashReason(outcomes[i]));
            continue;
        }
        ++gone;
        if (d.folder) {
            m_deletedFolders.push_back(d.name);
        } else {
            m_deletedFiles.push_back(d.name);
            m_deletedBytes += d.bytes;
            m_deletedAllocated += RoundUpToClusters(d.bytes, m_clusterSize);
        }
    }
    if (!failures.empty())
        ShowErrors(QStringLiteral("次の項目はごみ箱に移せませんでした。そのまま残っています。"), failures);
    if (gone > 0) {
        m_list->ListFolder(m_list->CurrentFolder());
        emit FilesDeleted(this);
    }
    if (m_closeWhenIdle)
        done(m_pendingResult);
    return gone == doomed.size();
}

void CFileDetailDialog::CopyIn(const std::vector<std::string>& paths)
{
    if (m_job.Running() || paths.empty() || m_list->CurrentFolder().empty())
        return;
    const std::vector<FileOpItem> items = ItemsInto(paths, m_list->CurrentFolder());
    FileOpResult result;
    m_job.Run([&](CFileJob& job) {
        FileOpOptions opt;
        opt.mode = FileOpMode::Copy;
        opt.cancel = &job.CancelFlag();
        opt.askOverwrite = [&job](const OverwriteQuestion& q) { return job.AskOverwrite(q); };
        opt.progress = [&job](const FileOpProgress& p) { job.Progress(p.bytesDone, p.bytesTotal, p.current); };
        result = RunFileOperation(items, opt);
    });
    if (!result.errors.empty()) {
        std::vector<QString> lines;
        for (const FileOpError& e : result.errors)
            lines.push_back(DisplayText(DescribeFileOpError(e)));
        ShowErrors(QStringLiteral("コピーできなかった項目があります。"), lines);
    }
    m_list->ListFolder(m_list->CurrentFolder());
    if (m_closeWhenIdle)
        done(m_pendingResult);
}

void CFileDetailDialog::closeEvent(QCloseEvent* event)
{
    if (m_job.Running()) {
        // Closing mid-work stops the work; the window goes when it has stopped.
        m_job.Cancel();
        m_closeWhenIdle = true;
        m_pendingResult = QDialog::Rejected;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CFileDetailDialog::done(int result)
{
    if (m_job.Running()) {
        m_job.Cancel();
        m_closeWhenIdle = true;
        m_pendingResult = result;
        return;
    }
    m_windowRect = geometry();
    QDialog::done(result);
}

} // namespace morvane
