/*
 * Runs the backup simulation window: a list of candidate folders with a fixed total row at the
 * bottom, a destination field whose volume is measured in the background, a survey that fills in
 * each candidate's size, its size at the destination and its growth there, and the copy handed to
 * CBackupCopyRun. Everything that may touch a slow file system runs off the interface thread:
 * destination probes and list loading on detached threads, the survey on a CJobRelay job. Their
 * results come back through queued calls guarded by a shared ProbeGate. Each candidate row stores
 * its index into m_candidates under Qt::UserRole, which is how rows, sorting, removal and survey
 * results find their records.
 */
#include "backupsim/backup_dialog.h"

#include "survey/morvane_doc.h"

#include "app/help_window.h"
#include "backup/backup_list_file.h"
#include "backupsim/backup_copy_run.h"
#include "common/format.h"
#include "common/path_utils.h"
#include "settings/dialog_units.h"
#include "views/tree_images.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <sys/stat.h>

namespace morvane {

namespace {

// Cluster sizes offered in the combo box, in the same order as its items, so a combo index is also
// an index here.
constexpr std::uint32_t kClusterChoices[] = {512, 1024, 2048, 4096, 8192, 16384, 32768};
// Counts only probes younger than kStuckProbeMs; when this many are fresh a new probe waits.
constexpr int kMaxProbes = 4;          // probes running at once that may still come back
constexpr int kMaxProbeThreads = 32;   // probes of any age, stuck ones included
constexpr qint64 kStuckProbeMs = 2000; // a probe out this long is taken for stuck
constexpr int kTypingPauseMs = 150; // one probe per pause in typing, not one per key
const QString kTitle = QStringLiteral("ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ");

// Treats the bytes as UTF-8 for display; S goes the other way through the local file-name
// encoding, so the two are not exact inverses for names that are not UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s)
{
    // encodeName yields the bytes the file system expects for this name, which is what the lstat
    // and stat calls are given.
    const QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}


// The figure fields are as narrow as the window's template makes them, too
// narrow for a volume's size in bytes in most fonts: rather than scroll the
// leading digits out of sight, the field's font shrinks (to 70 % at most)
// until the whole figure shows. An empty or fitting text keeps the font.
void FitFigure(QLineEdit* edit, const QFont& base)
{
    const QString text = edit->text();
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins margins = edit->textMargins();
    // 2 px of the edit's own horizontal margin each side and one for the cursor.
    const int room = edit->width() - 2 * frame - margins.left() - margins.right() - 2 * 2 - 1;
    QFont font = base;
    // With a 9 pt base the floor is 6.3 pt, so the loop tries 8.5, 8.0, ... down to 6.5 and stops
    // there, since 6.0 would fall below the floor.
    const qreal floor = base.pointSizeF() * 0.7;
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() - 0.5 >= floor)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    // Setting the font only when it differs avoids a needless relayout on every keystroke.
    if (font != edit->font())
        edit->setFont(font);
    // Keeps the leading digits in view when the figure is still wider than the field at the
    // smallest size.
    edit->setCursorPosition(0);
}


} // namespace

CBackupDialog::CBackupDialog(QWidget* parent)
    : QDialog(parent), m_probeGate(std::make_shared<ProbeGate>())
{
    m_probeGate->dialog = this;
    setWindowTitle(kTitle);
    setWindowIcon(AppIcon());
    setModal(false);
    setSizeGripEnabled(true);
    setAcceptDrops(true);
    // Default help opener; it stays replaceable, and the help button only calls it while it is
    // set.
    helpOpener = [](QWidget* w, int context) { ShowHelp(w, context); };
    BuildControls();
    BuildMenus();
    // Created after the controls because its Finished handler refreshes the buttons and measures
    // the destination again.
    m_copyRun = new CBackupCopyRun(this);
    connect(m_copyRun, &CBackupCopyRun::Finished, this, [this] {
        RefreshEnableStates();
        OnDestinationEdited(); // the copy has used room: measure again
    });
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    // Single shot: each edit restarts it, so only a pause in typing of this length starts a probe.
    m_probeTimer->setInterval(kTypingPauseMs);
    m_clock.start();
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        // Reads the text again when the timer fires, so the probe uses what the field holds then,
        // not what it held when the timer was started.
        const std::string path = S(m_dest->text());
        if (!path.empty() && path.front() == '/')
            StartProbe(path);
    });
    m_surveyJob = std::make_unique<CJobRelay>();
    m_surveyJob->SetBatchInterval(100);
    connect(m_surveyJob.get(), &CJobRelay::BatchDue, this, [this] {
        // Take empties the pending path, so each batch shows only the last folder the survey
        // entered since the previous batch, and an empty take leaves the box as it was.
        const std::string path = m_statusPath.Take();
        if (!path.empty())
            m_status->setText(Q(path));
    });
    connect(m_surveyJob.get(), &CJobRelay::Finished, this, &CBackupDialog::OnSurveyDone);
    // Fills the total row before the first show, even with no candidates.
    RefreshTotals();
    RefreshEnableStates();
}

CBackupDialog::~CBackupDialog()
{
    {
        std::lock_guard lock(m_probeGate->mutex);
        // Under the gate's mutex, so a thread that is in the middle of posting a result either
        // finishes before this or finds the pointer empty and posts nothing.
        m_probeGate->dialog = nullptr;
    }
    // Aborts and joins the survey while the figures and the box it writes are still there.
    m_surveyJob.reset();
}

void CBackupDialog::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    outer->setMenuBar(m_menuBar);
    m_client = new QWidget(this);
    outer->addWidget(m_client);
    // The anchors record positions only at Start, after every control has been placed below.
    m_anchors = std::make_unique<CAnchoredWidgets>(m_client);

    const CDialogUnits du(font());
    // Geometry is given in dialog units of the dialog's font and converted to pixels here, so the
    // layout scales with the font.
    auto rect = [&du](int x, int y, int w, int h) { return du.Rect(x, y, w, h); };
    auto group = [&](const char* text, QRect r) {
        auto* g = new QGroupBox(QString::fromUtf8(text), m_client);
        g->setGeometry(r);
        return g;
    };
    auto edit = [&](QRect r, bool readOnly) {
        auto* e = new QLineEdit(m_client);
        e->setGeometry(r);
        e->setReadOnly(readOnly);
        // Every figure field is right-aligned and refitted on each text change; base is the edit's
        // font at creation, so shrinking always starts from the original size and a shorter text
        // can grow back.
        e->setAlignment(Qt::AlignRight);
        const QFont base = e->font();
        connect(e, &QLineEdit::textChanged, e, [e, base] { FitFigure(e, base); });
        return e;
    };
    auto button = [&](const char* text, QRect r) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_client);
        b->setGeometry(r);
        // No auto-default, so Enter in a field triggers only the Close button, which is the only
        // default.
        b->setAutoDefault(false);
        return b;
    };

    QGroupBox* candidatesBox = group("ﾊﾞｯｸｱｯﾌﾟ候補", rect(5, 5, 285, 85));
    m_list = new QTreeWidget(m_client);
    m_list->setGeometry(rect(10, 15, 275, 70));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHeaderLabels({QStringLiteral("ﾊﾟｽ名"), QStringLiteral("候補"), QStringLiteral("ｻｲｽﾞ"),
                             QStringLiteral("ｺﾋﾟｰ先でのｻｲｽﾞ"), QStringLiteral("ｺﾋﾟｰ先の増分")});
    const QFontMetrics lfm(m_list->font());
    const QString samples[] = {QStringLiteral("/home/user/AAA"), QStringLiteral("  候補  "),
                               QStringLiteral("ｺﾋﾟｰ先でのｻｲｽﾞ  "), QStringLiteral("ｺﾋﾟｰ先でのｻｲｽﾞ  "),
                               QStringLiteral("ｺﾋﾟｰ先でのｻｲｽﾞ  ")};
    for (int c = 0; c < 5; ++c) {
        // Each column gets the width of a sample text plus 12 px of padding; the path column is
        // stretched anyway a few lines below.
        m_list->setColumnWidth(c, lfm.horizontalAdvance(samples[c]) + 12);
        m_list->headerItem()->setTextAlignment(c, c == kColPath ? Qt::AlignLeft : c == kColMark ? Qt::AlignHCenter : Qt::AlignRight);
    }
    m_list->header()->setSectionsClickable(true);
    // The path takes what room the window gives; the figures keep their widths.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kColPath, QHeaderView::Stretch);
    // The mark column's sample sets the smallest width any section can be dragged down to.
    m_list->header()->setMinimumSectionSize(lfm.horizontalAdvance(samples[kColMark]));
    m_list->header()->setSortIndicatorShown(false);
    // The total row is created first and stays last: TotalRow and CandidateRows both rely on it
    // being the final top-level item.
    auto* total = new QTreeWidgetItem(m_list);
    total->setText(kColPath, QString::fromUtf8(kTotalRowText));
    total->setIcon(kColPath, TreeIcon(3));
    // -1 marks the total row; candidate rows hold indices of zero or more.
    total->setData(kColPath, Qt::UserRole, -1);
    for (int c = kColSize; c <= kColGrowth; ++c)
        total->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

    QGroupBox* destBox = group("ﾊﾞｯｸｱｯﾌﾟ先", rect(5, 95, 285, 65));
    m_destIcon = new QLabel(m_client);
    m_destIcon->setGeometry(rect(10, 105, 20, 20));
    m_destIcon->setPixmap(TreeIcon(3).pixmap(32, 32));
    m_destIcon->setScaledContents(false);
    m_dest = new QLineEdit(m_client);
    m_dest->setGeometry(rect(35, 110, 210, 12));
    m_browse = button("参照", rect(250, 110, 35, 15));
    QGroupBox* totalBox = group("全容量", rect(10, 130, 65, 25));
    m_total = edit(rect(12, 139, 58, 12), true);
    QGroupBox* freeBox = group("空き容量", rect(80, 130, 70, 25));
    // The free-space field alone is editable; RefreshFreeAfter reads its text, so a typed figure
    // changes the free-after estimate.
    m_free = edit(rect(85, 140, 60, 12), false);
    QGroupBox* afterBox = group("ﾊﾞｯｸｱｯﾌﾟ後の空き", rect(155, 130, 70, 25));
    m_freeAfter = edit(rect(160, 140, 60, 12), true);
    QGroupBox* clusterBox = group("ｸﾗｽﾀｻｲｽﾞ", rect(230, 130, 55, 25));
    m_cluster = new QComboBox(m_client);
    m_cluster->setEditable(true);
    m_cluster->setInsertPolicy(QComboBox::NoInsert);
    m_cluster->setGeometry(rect(235, 140, 45, 12));
    for (const std::uint32_t c : kClusterChoices)
        m_cluster->addItem(Q(GroupDigits(std::to_string(c))));
    // No cluster is chosen until a probe or the user sets one; m_destCluster stays 0 until then,
    // which keeps the survey button disabled.
    m_cluster->setCurrentIndex(-1);
    m_cluster->setEditText({});
    m_start = button("調査開始", rect(5, 165, 55, 15));
    m_startText = m_start->text();
    m_overwrite = new QCheckBox(QStringLiteral("上書きをﾁｪｯｸする"), m_client);
    m_overwrite->setGeometry(rect(70, 165, 70, 15));
    m_overwrite->setChecked(true);
    m_status = new QLabel(m_client);
    // The status box overlaps the overwrite check box; StartOrAbortSurvey and OnSurveyDone show
    // one and hide the other.
    m_status->setGeometry(rect(65, 165, 225, 15));
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    m_copy = button("ﾊﾞｯｸｱｯﾌﾟ実行", rect(5, 185, 55, 15));
    m_fullPaths = new QCheckBox(QStringLiteral("ｺﾋﾟｰ元ﾊﾟｽ名を全て使用"), m_client);
    m_fullPaths->setGeometry(rect(70, 185, 95, 10));
    m_fullPaths->setChecked(true);
    m_help = button("ﾍﾙﾌﾟ", rect(200, 185, 40, 15));
    m_close = button("閉じる", rect(245, 185, 40, 15));
    m_close->setDefault(true);
    for (QGroupBox* g : {candidatesBox, destBox, totalBox, freeBox, afterBox, clusterBox})
        g->lower(); // frames behind the controls they frame

    // The window's design size, 291 by 205 dialog units, with the menu bar's height added to the
    // dialog so the client area keeps that size.
    const QSize client = rect(0, 0, 291, 205).size();
    m_client->setMinimumSize(0, 0);
    resize(client.width(), client.height() + m_menuBar->sizeHint().height());
    m_client->resize(client);
    m_anchors->Start();
    for (QObject* o : m_client->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        // Only the candidates frame and the list get right and bottom anchors; every other child
        // keeps its width and height.
        const bool stretches = w == candidatesBox || w == m_list;
        m_anchors->Anchor(w, stretches ? (ANCHOR_RIGHT | ANCHOR_BOTTOM)
                                      : (ANCHOR_LEFT | ANCHOR_KEEPWIDTH | ANCHOR_BOTTOM | ANCHOR_KEEPHEIGHT));
    }

    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CBackupDialog::SortByColumn);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is rebuilt for each request and deleted after exec returns, so its enable
        // states always match the selection at that moment.
        QMenu* menu = BuildContextMenu(this);
        menu->exec(m_list->viewport()->mapToGlobal(pos));
        delete menu;
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBackupDialog::RefreshEnableStates);
    connect(m_dest, &QLineEdit::textChanged, this, &CBackupDialog::OnDestinationEdited);
    // Large volumes' figures outgrow their narrow fields: the tool tip shows them whole.
    for (QLineEdit* e : {m_total, m_free, m_freeAfter})
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) { e->setToolTip(text); });
    connect(m_browse, &QPushButton::clicked, this, &CBackupDialog::BrowseDestination);
    // activated fires only for a choice made by the user, not for setCurrentIndex calls from
    // SetDestinationCluster.
    connect(m_cluster, qOverload<int>(&QComboBox::activated), this, &CBackupDialog::OnClusterChosen);
    connect(m_start, &QPushButton::clicked, this, &CBackupDialog::StartOrAbortSurvey);
    connect(m_copy, &QPushButton::clicked, this, &CBackupDialog::RunCopy);
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (helpOpener)
            helpOpener(this, 3);
    });
    connect(m_close, &QPushButton::clicked, this, &CBackupDialog::CloseButtonClicked);
}

void CBackupDialog::BuildMenus()
{
    // Records each action with its command id so Action can look it up and UpdateMenu can tell the
    // actions apart by their data.
    auto add = [this](QMenu* menu, int id, const char* text, void (CBackupDialog::*slot)()) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setData(id);
        connect(a, &QAction::triggered, this, slot);
        m_actions.emplace_back(id, a);
    };
    QMenu* file = m_menuBar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    add(file, kCmdOpen, "開く(&O)", &CBackupDialog::ChooseAndOpen);
    add(file, kCmdSaveAs, "名前を付けて保存(&S)", &CBackupDialog::ChooseAndSave);
    file->addSeparator();
    add(file, kCmdClose, "閉じる(&X)", &CBackupDialog::CloseButtonClicked);
    m_editMenu = m_menuBar->addMenu(QStringLiteral("編集(&E)"));
    add(m_editMenu, kCmdAdd, "候補の追加(&A)", &CBackupDialog::BrowseCandidate);
    add(m_editMenu, kCmdRemove, "候補の削除(&D)", &CBackupDialog::RemoveSelected);
    add(m_editMenu, kCmdToggle, "一時取り消し／復活(&R)", &CBackupDialog::ToggleSelected);
    for (QMenu* m : {file, m_editMenu})
        connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenu(m); });
}

QAction* CBackupDialog::Action(int command) const
{
    // Linear search over the recorded actions; nullptr for an id that was never added.
    for (const auto& [id, a] : m_actions)
        if (id == command)
            return a;
    return nullptr;
}

void CBackupDialog::UpdateMenu(QMenu* menu) const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // More than one selected row always includes a candidate, since there is only one total row; a
    // single selected row counts only when it is not the total row.
    const bool candidateSelected =
        selected.size() > 1 || (selected.size() == 1 && selected.first() != TotalRow());
    const bool locked = EditingLocked();
    for (QAction* a : menu->actions()) {
        switch (a->data().toInt()) {
        case kCmdSaveAs:
            // Save As needs candidates only; it stays available during a survey because saving
            // does not change the list.
            a->setEnabled(!m_candidates.Empty());
            break;
        case kCmdRemove:
        case kCmdToggle:
            a->setEnabled(candidateSelected && !locked);
            break;
        case kCmdOpen:
        case kCmdAdd:
            a->setEnabled(!locked);
            break;
        // Close and any other action keep their state.
        default:
            break;
        }
    }
}

QMenu* CBackupDialog::BuildContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The context menu holds copies of the edit menu's actions whose triggered signals fire the
    // originals, so both menus run the same slots.
    for (QAction* source : m_editMenu->actions()) {
        if (source->isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* copy = menu->addAction(source->text());
        copy->setData(source->data());
        connect(copy, &QAction::triggered, source, &QAction::trigger);
    }
    UpdateMenu(menu);
    return menu;
}

QTreeWidgetItem* CBackupDialog::TotalRow() const
{
    // The last top-level item, which is the total row created in BuildControls.
    return m_list->topLevelItem(m_list->topLevelItemCount() - 1);
}

std::vector<QTreeWidgetItem*> CBackupDialog::CandidateRows() const
{
    std::vector<QTreeWidgetItem*> rows;
    // Every top-level item but the last, in display order.
    for (int i = 0; i + 1 < m_list->topLevelItemCount(); ++i)
        rows.push_back(m_list->topLevelItem(i));
    return rows;
}

std::vector<std::size_t> CBackupDialog::RowOrder() const
{
    std::vector<std::size_t> order;
    for (QTreeWidgetItem* row : CandidateRows())
        order.push_back(static_cast<std::size_t>(row->data(kColPath, Qt::UserRole).toLongLong()));
    return order;
}

bool CBackupDialog::EditingLocked() const
{
    // Only a running survey locks the list; a running copy does not.
    return SurveyRunning();
}

void CBackupDialog::ShowAndRaise()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

CBackupDialog::PathKind CBackupDialog::QueryPathKind(const std::string& path)
{
    PathKind kind;
    struct stat st;
    // lstat makes a dangling symbolic link count as existing; a path that is empty or not absolute
    // never counts as existing.
    kind.exists = !path.empty() && path.front() == '/' && lstat(path.c_str(), &st) == 0;
    // stat follows links, so a link to a folder counts as a folder.
    kind.folder = kind.exists && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    kind.volumeRoot = kind.folder && IsVolumeRoot(path);
    // The volume type is asked only for a volume root; other kinds leave it at its default.
    if (kind.volumeRoot)
        kind.type = GetDriveType(path);
    return kind;
}

QIcon CBackupDialog::IconOfKind(const PathKind& kind)
{
    // Image 10 for anything that is not a folder, image 0 for a plain folder, a volume-type image
    // for a volume root.
    if (!kind.folder)
        return TreeIcon(10);
    if (kind.volumeRoot)
        return TreeIcon(ImageForVolumeType(kind.type));
    return TreeIcon(0);
}

bool CBackupDialog::AddCandidate(const std::string& path, std::int64_t size)
{
    return AddCandidateOfKind(path, size, std::nullopt);
}

bool CBackupDialog::AddCandidateOfKind(const std::string& path, std::int64_t size, const std::optional<PathKind>& kind)
{
    // Refuses while a survey runs, since the survey reads the list.
    if (path.empty() || EditingLocked())
        return false;
    const auto result = m_candidates.Add(path, size);
    if (result == CBackupCandidates::AddResult::Empty)
        return false;
    // A conflict is reported once and nothing is added; the list and its rows stay as they were.
    if (result == CBackupCandidates::AddResult::Conflict) {
        Ask(QMessageBox::Information, QStringLiteral("Morvane"), QString::fromUtf8(kCandidateConflictMessage));
        RefreshEnableStates();
        return false;
    }
    // The new entry is taken to be the last one, so its index is Count() - 1.
    const std::size_t index = m_candidates.Count() - 1;
    const auto& entry = m_candidates.At(index);
    auto* row = new QTreeWidgetItem;
    row->setText(kColPath, Q(ToValidUtf8(entry.path)));
    row->setToolTip(kColPath, row->text(kColPath));
    // A kind given by the caller, measured earlier on a thread, saves a file-system query here;
    // otherwise pathQuery is called on the interface thread.
    row->setIcon(kColPath, IconOfKind(kind ? *kind : pathQuery(entry.path)));
    row->setData(kColPath, Qt::UserRole, static_cast<qlonglong>(index));
    row->setTextAlignment(kColMark, Qt::AlignHCenter | Qt::AlignVCenter);
    for (int c = kColSize; c <= kColGrowth; ++c)
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Inserted just before the total row, which keeps the total row last.
    m_list->insertTopLevelItem(m_list->topLevelItemCount() - 1, row);
    SetRowFigures(row, entry.record);
    RefreshTotals();
    RefreshFreeAfter();
    RefreshEnableStates();
    return true;
}

void CBackupDialog::SetRowFigures(QTreeWidgetItem* row, const BackupCandidate& record)
{
    // The mark column is empty for a cancelled candidate.
    row->setText(kColMark, record.IsCancelled() ? QString() : QString::fromUtf8(kActiveMark));
    row->setText(kColSize, Q(FigureText(record.size)));
    row->setText(kColAtDest, Q(FigureText(record.sizeAtDestination)));
    row->setText(kColGrowth, Q(FigureText(record.increment)));
}

void CBackupDialog::RemoveSelected()
{
    if (EditingLocked())
        return;
    // Bottom up, so that the indices still to be removed stay valid.
    std::vector<QTreeWidgetItem*> rows = CandidateRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QTreeWidgetItem* row = *it;
        if (!row->isSelected())
            continue;
        // The index is read before the row is deleted.
        const auto index = row->data(kColPath, Qt::UserRole).toLongLong();
        if (index < 0)
            continue;
        delete row;
        // Removing shifts every later entry down by one, so the loop that follows decrements each
        // row index above the removed one; with rows 0, 1 and 2 and row 1 removed, the row holding
        // 2 comes to hold 1.
        m_candidates.Remove(static_cast<std::size_t>(index));
        for (QTreeWidgetItem* other : CandidateRows()) {
            const auto i = other->data(kColPath, Qt::UserRole).toLongLong();
            if (i > index)
                other->setData(kColPath, Qt::UserRole, i - 1);
        }
    }
    RefreshTotals();
    RefreshFreeAfter();
    RefreshEnableStates();
}

void CBackupDialog::ToggleSelected()
{
    if (EditingLocked())
        return;
    for (QTreeWidgetItem* row : CandidateRows()) {
        if (!row->isSelected())
            continue;
        const auto index = static_cast<std::size_t>(row->data(kColPath, Qt::UserRole).toLongLong());
        // Toggling changes only the cancelled flag, so the row's figures are rewritten and the
        // totals and free-after estimate follow.
        m_candidates.ToggleCancelled(index);
        SetRowFigures(row, m_candidates.At(index).record);
    }
    RefreshTotals();
    RefreshFreeAfter();
}

void CBackupDialog::ClearCandidates()
{
    for (QTreeWidgetItem* row : CandidateRows())
        delete row;
    // The total row is kept; only candidate rows are deleted.
    m_candidates.Clear();
    RefreshTotals();
    RefreshFreeAfter();
    RefreshEnableStates();
}

void CBackupDialog::RefreshRows()
{
    for (QTreeWidgetItem* row : CandidateRows())
        SetRowFigures(row, m_candidates.At(static_cast<std::size_t>(row->data(kColPath, Qt::UserRole).toLongLong())).record);
}

void CBackupDialog::RefreshTotals()
{
    QTreeWidgetItem* total = TotalRow();
    const auto& entries = m_candidates.Entries();
    total->setText(kColSize, Q(SumText(SumFigure(entries, BackupFigure::Size))));
    total->setText(kColAtDest, Q(SumText(SumFigure(entries, BackupFigure::SizeAtDestination))));
    total->setText(kColGrowth, Q(SumText(SumFigure(entries, BackupFigure::Increment))));
}

void CBackupDialog::RefreshFreeAfter()
{
    // Derived from the free-space field's text rather than from a stored number, so a cleared or
    // edited field changes the estimate as well.
    m_freeAfter->setText(Q(FreeAfterBackupText(S(m_free->text()), m_candidates.Entries())));
}

void CBackupDialog::RefreshEnableStates()
{
    const bool any = !m_candidates.Empty();
    // While a survey runs the same button aborts it, so it stays enabled; otherwise it needs a
    // known cluster size and at least one candidate.
    m_start->setEnabled(SurveyRunning() || (m_destCluster > 0 && any));
    // The copy needs candidates, both measured destination figures, and neither a copy nor a
    // survey running.
    m_copy->setEnabled(any && !m_total->text().isEmpty() && !m_free->text().isEmpty() && !m_copyRun->Running()
                       && !SurveyRunning());
}

void CBackupDialog::SetDestinationCluster(std::uint32_t bytes)
{
    // Figures at the destination depend on the cluster size, so a new size drops them; the same
    // size keeps them.
    if (bytes != m_destCluster) {
        m_candidates.ForgetDestinationFigures();
        m_destCluster = bytes;
    }
    const auto* hit = std::find(std::begin(kClusterChoices), std::end(kClusterChoices), bytes);
    // A size not among the choices leaves the combo box showing what it showed before, while
    // m_destCluster still takes the new size.
    if (hit != std::end(kClusterChoices))
        m_cluster->setCurrentIndex(static_cast<int>(hit - std::begin(kClusterChoices)));
    RefreshEnableStates();
    RefreshRows();
    RefreshTotals();
    RefreshFreeAfter();
}

void CBackupDialog::OnClusterChosen(int index)
{
    // An index outside the choices, or any change while a survey runs, is ignored.
    if (index < 0 || index >= static_cast<int>(std::size(kClusterChoices)) || SurveyRunning())
        return;
    SetDestinationCluster(kClusterChoices[index]);
}

void CBackupDialog::SetDestination(const QString& path)
{
    m_dest->setText(path); // measured through textChanged
}

void CBackupDialog::OnDestinationEdited()
{
    const std::string path = S(m_dest->text());
    // Everything that touches the file system happens on a probe thread: even
    // a stat of a dead network mount can block.
    if (path.empty() || path.front() != '/') {
        // Raising the generation here makes any probe still out for the old text be ignored when
        // it returns.
        ++m_probeGeneration;
        m_total->clear();
        m_free->clear();
        RefreshFreeAfter();
        RefreshEnableStates();
        return;
    }
    ++m_probeGeneration; // an older probe's result no longer counts
    // Restarting the timer on each edit means only the text present at the pause is probed.
    m_probeTimer->start(kTypingPauseMs);
}

void CBackupDialog::StartProbe(const std::string& path)
{
    // Each probe gets its own generation; ProbeDone uses only the result whose generation is still
    // current.
    const std::uint64_t generation = ++m_probeGeneration;
    // Probes that have not come back for a while are taken for stuck on a
    // dead mount: they no longer hold up new ones, up to a hard limit of threads.
    const qint64 now = m_clock.elapsed();
    int fresh = 0;
    for (const auto& [gen, started] : m_probeStarts)
        fresh += now - started < kStuckProbeMs ? 1 : 0;
    // Example: with four probes started less than 2000 ms ago the new one waits; with 32
    // outstanding of any age it waits as well.
    if (fresh >= kMaxProbes || static_cast<int>(m_probeStarts.size()) >= kMaxProbeThreads) {
        m_probeHeldBack = true;
        // Retries every 500 ms; a probe coming back first restarts the timer at once from
        // ProbeDone.
        m_probeTimer->start(kStuckProbeMs / 4); // try again when one comes back or goes stale
        return;
    }
    m_probeHeldBack = false;
    m_probeStarts[generation] = now;
    ++m_probesInFlight;
    std::shared_ptr<ProbeGate> gate = m_probeGate;
    // The probe function is copied into the thread, so replacing destinationProbe later does not
    // change a probe already running.
    std::thread([gate, generation, path, probe = destinationProbe] {
        const DestinationInfo info = probe(path);
        std::lock_guard lock(gate->mutex);
        // The gate's lock is held while the result is queued, so the destructor cannot clear the
        // pointer between the check and the post.
        if (CBackupDialog* dialog = gate->dialog.data()) {
            QMetaObject::invokeMethod(
                dialog, [dialog, generation, path, info] { dialog->ProbeDone(generation, path, info); },
                Qt::QueuedConnection);
        }
    }).detach();
    emit ProbeStarted();
}

void CBackupDialog::ProbeDone(std::uint64_t generation, const std::string& path, const DestinationInfo& info)
{
    --m_probesInFlight;
    // Each returning probe leaves the bookkeeping, also when its result is then ignored.
    m_probeStarts.erase(generation);
    // When a probe was held back, this result is dropped and the timer fires at once to probe the
    // current text; with the generation raised by that new probe, any older result would not count
    // anyway.
    if (m_probeHeldBack) {
        m_probeHeldBack = false;
        m_probeTimer->start(0);
        return;
    }
    if (generation != m_probeGeneration)
        return; // the text has changed since
    (void)path;
    // A path that is not a folder clears the figures without a message.
    if (!info.isFolder) {
        m_total->clear();
        m_free->clear();
        RefreshFreeAfter();
        RefreshEnableStates();
        emit DestinationMeasured();
        return;
    }
    // The icon follows the volume type even when the sizes could not be read.
    m_destIcon->setPixmap(TreeIcon(ImageForVolumeType(info.type)).pixmap(32, 32));
    // When the volume could not be measured, the user is told and the previous figures stay in the
    // fields.
    if (!info.measured) {
        Ask(QMessageBox::Information, QStringLiteral("Morvane"), QStringLiteral("ドライブ情報を取得できませんでした。"));
        emit DestinationMeasured();
        return;
    }
    // Sizes above INT64_MAX are shown as INT64_MAX, so the signed text never comes out negative.
    auto clamp = [](std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX)); };
    m_total->setText(Q(GroupDigits(std::to_string(clamp(info.totalBytes)))));
    m_free->setText(Q(GroupDigits(std::to_string(clamp(info.freeBytes)))));
    // Also refreshes rows, totals and enable states through SetDestinationCluster, even when the
    // cluster size has not changed.
    SetDestinationCluster(info.clusterSize);
    emit DestinationMeasured();
}

void CBackupDialog::StartOrAbortSurvey()
{
    // A second click aborts; OnSurveyDone still runs and puts the window back.
    if (SurveyRunning()) {
        m_surveyJob->Abort();
        return;
    }
    if (m_destCluster == 0) {
        Ask(QMessageBox::Information, QStringLiteral("Morvane"), QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先を選択してください"));
        return;
    }
    if (m_candidates.Empty())
        return;
    // Sources follow the displayed order; m_surveyEntries keeps the matching candidate indices so
    // result k can be written back to candidate m_surveyEntries[k].
    std::vector<std::size_t> order = RowOrder();
    std::vector<std::string> sources;
    for (const std::size_t i : order)
        sources.push_back(m_candidates.At(i).path);
    CBackupSurvey survey;
    survey.destination = S(m_dest->text());
    survey.destinationCluster = m_destCluster;
    survey.overwriteCheck = m_overwrite->isChecked();
    survey.fullSourcePaths = m_fullPaths->isChecked();
    survey.folderEntered = [this](std::string_view path) {
        // Called on the survey's thread; it only records the latest path, which the interface
        // thread takes at each batch.
        m_statusPath.Update([path](std::string& pending) { pending.assign(path); });
    };
    m_surveyEntries = std::move(order);
    m_surveyFigures.clear();
    // Drops any path left over from a previous survey so it never shows in the new one.
    m_statusPath.Take();
    m_surveyJob->Start([this, survey = std::move(survey), sources = std::move(sources),
                        run = surveyRunner](CBackgroundJob& job) mutable {
        // Points the survey at the job's own abort flag, which is what Abort sets.
        survey.abortFlag = &job.AbortFlag();
        // Written on the job's thread; the interface thread reads it only in OnSurveyDone, after
        // the job has been joined.
        m_surveyFigures = run(survey, sources);
    });
    m_start->setText(QStringLiteral("中断"));
    m_overwrite->hide();
    m_status->clear();
    m_status->show();
    RefreshEnableStates();
}

void CBackupDialog::OnSurveyDone()
{
    // The job has been joined: its figures are the dialog's now. The list
    // did not change while it ran, so the entries still name the rows' records.
    const bool failed = m_surveyJob->Job().End() == JobEnd::Failed;
    for (std::size_t k = 0; k < m_surveyEntries.size(); ++k) {
        BackupCandidate& r = m_candidates.At(m_surveyEntries[k]).record;
        // A candidate takes new figures only when the survey did not fail, returned a figure for
        // it and marked it surveyed; every other candidate loses its figures rather than keeping
        // stale ones.
        if (!failed && k < m_surveyFigures.size() && m_surveyFigures[k].surveyed) {
            r.size = m_surveyFigures[k].size;
            r.sizeAtDestination = m_surveyFigures[k].sizeAtDestination;
            r.increment = m_surveyFigures[k].increment;
        } else {
            r.size.reset();
            r.sizeAtDestination.reset();
            r.increment.reset();
        }
    }
    m_start->setText(m_startText);
    m_status->clear();
    m_status->hide();
    m_overwrite->show();
    RefreshRows();
    RefreshTotals();
    RefreshFreeAfter();
    RefreshEnableStates();
    // Set by CloseButtonClicked when the window was closed during the survey; the list is emptied
    // only now that nothing reads it.
    if (m_clearAfterSurvey) {
        m_clearAfterSurvey = false;
        ClearCandidates();
    }
    // The warning comes after the window is put back, so the figures it refers to are already
    // shown.
    if (failed)
        Ask(QMessageBox::Warning, QStringLiteral("Morvane"),
            QStringLiteral("調査を最後まで行えませんでした。\n(%1)")
                .arg(QString::fromStdString(m_surveyJob->Job().FailureReason())));
    emit SurveyFinished();
}

void CBackupDialog::SortByColumn(int column)
{
    // The mark column does not sort, and nor does any column while a survey runs.
    if (column == kColMark || column < 0 || column > kColGrowth || EditingLocked())
        return;
    m_sortColumn = column;
    // The direction flips after every sort, also when the column changes, so each click reverses
    // the previous order.
    const int direction = m_sortDirection;
    std::vector<QTreeWidgetItem*> rows;
    // Takes every row but the last, so the total row stays where it is and the sorted rows go back
    // in front of it.
    while (m_list->topLevelItemCount() > 1)
        rows.push_back(m_list->takeTopLevelItem(0));
    auto figure = [this, column](QTreeWidgetItem* row) {
        const auto& r = m_candidates.At(static_cast<std::size_t>(row->data(kColPath, Qt::UserRole).toLongLong())).record;
        return FigureOf(r, column == kColSize ? BackupFigure::Size
                           : column == kColAtDest ? BackupFigure::SizeAtDestination : BackupFigure::Increment);
    };
    auto compare = [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        int c = 0;
        if (column == kColPath) {
            // Paths compare case-folded, through PathUpper.
            const std::string pa = PathUpper(m_candidates.At(a->data(kColPath, Qt::UserRole).toULongLong()).path);
            const std::string pb = PathUpper(m_candidates.At(b->data(kColPath, Qt::UserRole).toULongLong()).path);
            c = pa < pb ? -1 : pa > pb ? 1 : 0;
        } else {
            const auto fa = figure(a), fb = figure(b); // not surveyed before every figure
            c = fa < fb ? -1 : fb < fa ? 1 : 0;
        }
        // Multiplying by the direction reverses the order when the direction is negative;
        // stable_sort keeps equal rows in their current order.
        return c * direction < 0;
    };
    std::stable_sort(rows.begin(), rows.end(), compare);
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_list->insertTopLevelItem(static_cast<int>(i), rows[i]);
    m_sortDirection = -m_sortDirection;
}

QString CBackupDialog::ChooseFolder(const QString& title)
{
    // A chooser set in m_folderChooser replaces the system dialog; an empty result means nothing
    // was chosen.
    if (m_folderChooser)
        return m_folderChooser(title);
    return QFileDialog::getExistingDirectory(this, title, QString(), QFileDialog::ShowDirsOnly);
}

void CBackupDialog::BrowseDestination()
{
    const QString folder = ChooseFolder(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ先の選択"));
    // The new text reaches the probe through textChanged, like typing does.
    if (!folder.isEmpty())
        SetDestination(folder);
}

void CBackupDialog::BrowseCandidate()
{
    if (EditingLocked())
        return;
    const QString folder = ChooseFolder(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ候補の選択"));
    if (!folder.isEmpty())
        AddCandidate(S(folder), -1);
}

void CBackupDialog::CloseButtonClicked()
{
    // Clearing at once would change the list under the running survey, so the clearing waits for
    // OnSurveyDone.
    if (SurveyRunning()) {
        // The list is read by the survey: empty it when the survey has stopped.
        m_surveyJob->Abort();
        m_clearAfterSurvey = true;
    } else {
        ClearCandidates();
    }
    // The dialog is only hidden, never closed, so it and its state live on for the next show.
    hide();
}

void CBackupDialog::reject()
{
    // Escape hides the window but, unlike the Close button, keeps the candidates.
    hide();
}

void CBackupDialog::closeEvent(QCloseEvent* event)
{
    // The window's close box hides it as well, keeping the list.
    event->ignore();
    hide();
}

void CBackupDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Skips the relayout until the controls and the anchors exist.
    if (m_client && m_close)
        m_anchors->Relayout();
}

void CBackupDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are refused while a survey runs, so nothing is dropped onto a list the survey is
    // reading.
    if (event->mimeData()->hasUrls() && !EditingLocked())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CBackupDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && !EditingLocked())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CBackupDialog::dropEvent(QDropEvent* event)
{
    if (EditingLocked()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local files are taken; other URLs in the same drop are skipped.
        if (!url.isLocalFile())
            continue;
        // The name's bytes as the file system has them, also when they are not UTF-8.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // Each dropped path is added on its own, so a conflict shows its message and the remaining
        // paths are still tried.
        AddCandidate(std::string(path.constData(), static_cast<std::size_t>(path.size())), -1);
    }
}

QMessageBox::StandardButton CBackupDialog::Ask(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                               QMessageBox::StandardButtons buttons)
{
    // A set m_asker answers instead of a modal message box.
    if (m_asker)
        return m_asker(icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, this);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CBackupDialog::ChooseAndSave()
{
    if (m_candidates.Empty())
        return;
    QString file;
    if (m_fileChooser) {
        // The chooser is asked with true for saving and false for opening.
        file = m_fileChooser(true);
    } else {
        QFileDialog dialog(this, QStringLiteral("保存ﾌｧｲﾙ名の指定"), QString(), QStringLiteral(" (*.ini)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ini"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (!file.isEmpty())
        SaveList(file);
}

void CBackupDialog::ChooseAndOpen()
{
    if (EditingLocked())
        return;
    QString file;
    if (m_fileChooser) {
        file = m_fileChooser(false);
    } else {
        file = QFileDialog::getOpenFileName(this, QStringLiteral("ﾊﾞｯｸｱｯﾌﾟﾃﾞｰﾀの指定"), QString(),
                                            QStringLiteral("(*.ini) (*.ini);;(*.*) (*)"));
    }
    if (!file.isEmpty())
        OpenList(file);
}

bool CBackupDialog::SaveList(const QString& file)
{
    std::vector<std::string> paths;
    for (const std::size_t i : RowOrder())
        paths.push_back(m_candidates.At(i).path);
    // Saved in displayed order, so a later open restores that order.
    if (SaveCandidateList(S(file), paths))
        return true;
    Ask(QMessageBox::Warning, QStringLiteral("Morvane"), file + QStringLiteral("\nに保存できませんでした。"));
    return false;
}

void CBackupDialog::OpenList(const QString& file)
{
    if (EditingLocked())
        return;
    const CandidateListContents list = LoadCandidateList(S(file));
    if (!list.readable) {
        Ask(QMessageBox::Warning, QStringLiteral("Morvane"), file + QStringLiteral("\nを読めませんでした。"));
        emit ListOpened();
        return;
    }
    // A readable list naming no paths leaves the current list untouched.
    if (list.number <= 0) {
        emit ListOpened();
        return;
    }
    // Whether each path is there is asked on a thread of its own: a path on a
    // share that does not answer never holds the window. The list changes
    // when the answers come back.
    std::shared_ptr<ProbeGate> gate = m_probeGate;
    // The paths and pathQuery are copied into the thread, so the list and the query function may
    // change meanwhile without affecting it.
    std::thread([gate, paths = list.paths, query = pathQuery] {
        std::vector<PathKind> kinds;
        kinds.reserve(paths.size());
        for (const std::string& path : paths)
            kinds.push_back(!path.empty() && path.front() == '/' ? query(path) : PathKind{});
        std::lock_guard lock(gate->mutex);
        if (CBackupDialog* dialog = gate->dialog.data()) {
            QMetaObject::invokeMethod(
                dialog, [dialog, paths, kinds] { dialog->TakeOpenedList(paths, kinds); }, Qt::QueuedConnection);
        }
    }).detach();
}

void CBackupDialog::TakeOpenedList(const std::vector<std::string>& paths, const std::vector<PathKind>& kinds)
{
    // The current list is replaced only when the answers arrive, and only if no survey has started
    // in the meantime.
    if (!EditingLocked()) { // a survey started meanwhile keeps its list
        ClearCandidates();
        for (std::size_t i = 0; i < paths.size() && i < kinds.size(); ++i) {
            // Each missing path gets a message of its own; the others are still added, in the
            // file's order.
            if (kinds[i].exists)
                AddCandidateOfKind(paths[i], -1, kinds[i]);
            else
                Ask(QMessageBox::NoIcon, QStringLiteral("Morvane"),
                    Q(ToValidUtf8(paths[i])) + QString::fromUtf8(kListMissingSuffix));
        }
    }
    // Emitted on every way through an open, including the early returns in OpenList.
    emit ListOpened();
}

void CBackupDialog::RunCopy()
{
    // The copy run reads the dialog's state itself and asks its own questions; Finished then
    // refreshes the buttons and measures the destination again.
    m_copyRun->Start();
}

} // namespace morvane
