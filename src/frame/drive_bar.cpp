#include "frame/drive_bar.h"

#include "survey/morvane_doc.h"

#include "common/path_utils.h"
#include "frame/drive_button.h"
#include "frame/folder_list_box.h"
#include "frame/net_drive_dialog.h"
#include "platform/folders.h"
#include "views/view_style.h"

#include <QFileDialog>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace morvane {

namespace {

const QString kAppTitle = QStringLiteral("Morvane");
const QString kGeometryFailed = QStringLiteral("クラスタサイズなどのドライブ情報を取得できませんでした。");
const QString kDriveUnusable = QStringLiteral("現在このドライブは使えません");
const QString kNetworkLabel = QStringLiteral("ﾈｯﾄﾜｰｸ");
// Sets the folder list's width, as a path of usual length would need.
const QString kSamplePath = QStringLiteral("/home/user/Documents/MYDIRECTORY");

QString Display(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

} // namespace

DriveBarLayout ComputeDriveBarLayout(int count, int orikaesi, const DriveBarMetrics& m)
{
    DriveBarLayout l;
    count = std::max(count, 0);
    l.wrap = orikaesi > 0 ? orikaesi : 9999;
    l.rows = count / l.wrap + (count % l.wrap ? 1 : 0);
    l.rowHeight = (m.imageHeight > m.textHeight ? m.imageHeight : m.textHeight) + 13;
    l.buttonWidth = m.labelWidth + m.imageWidth + 18;
    const int r = l.rowHeight;
    // The list's inner height; the list with its frame is 4 pixels more.
    const int listHeight = r * (l.rows + 1) + r / 2;
    // An empty bar keeps a START button one button wide.
    l.separatorWidth = l.buttonWidth * std::max(1, std::min(count, l.wrap));
    const int x0 = kDriveBarMargin;
    const int y0 = kDriveBarMargin;
    l.separator = QRect(x0, y0, l.separatorWidth, listHeight + 4);
    for (int i = 0; i < count; ++i)
        l.buttons.emplace_back(x0 + (i % l.wrap) * l.buttonWidth, y0 + (i / l.wrap) * r, l.buttonWidth, r);
    l.folderList = QRect(l.separator.right() + 1 + kDriveBarGap, y0, m.sampleWidth + 4, listHeight + 4);
    const int startTop = l.separator.top() + r * l.rows + r / 8;
    l.start = QRect(l.separator.left(), startTop, l.separatorWidth, l.separator.bottom() + 1 - startTop);
    l.size = QSize(l.folderList.right() + 1 + kDriveBarMargin, l.separator.bottom() + 1 + kDriveBarMargin);
    return l;
}

struct CDriveBar::Private {
    CDriveBar* q;
    Settings& settings;
    std::vector<Volume> volumes;
    std::vector<CDriveButton*> buttons;
    int networkIndex = -1;
    int defaultIndex = -1;
    CFolderListBox* list = nullptr;
    QPushButton* start = nullptr;
    QString driveLabel;
    DriveGeometry geometry;
    bool geometryKnown = false;
    DriveBarLayout layout;
    std::function<QString(const QString&, const QString&)> chooser;
    NoticeHandler notices;
    std::optional<ShareSources> fixedShares;

    Private(CDriveBar* bar, Settings& s, NoticeHandler handler)
        : q(bar)
        , settings(s)
        , notices(std::move(handler))
    {
    }

    void Notify(NoticeIcon icon, const QString& caption, const QString& text)
    {
        const Notice notice{icon, caption, text};
        if (notices)
            notices(notice);
        else
            ShowNoticeBox(q->window(), notice);
    }

    ShareSources Shares() const { return fixedShares ? *fixedShares : SystemShareSources(); }

    void Check(int index)
    {
        for (int i = 0; i < int(buttons.size()); ++i)
            buttons[i]->SetDriveChecked(i == index);
    }

    void Query(const std::string& root)
    {
        DriveGeometry g;
        const bool ok = QueryDriveSpace(root, g);
        geometry = g;
        geometryKnown = ok;
        if (!ok)
            Notify(NoticeIcon::None, kAppTitle, kGeometryFailed);
        emit q->DriveQueried(g, ok);
    }

    // A volume that cannot be listed: say so and go back to the default drive.
    bool Unusable()
    {
        Notify(NoticeIcon::Warning, QStringLiteral("お知らせ"), kDriveUnusable);
        if (defaultIndex >= 0) {
            const std::string& root = volumes[std::size_t(defaultIndex)].mountPoint;
            Check(defaultIndex);
            list->ListFolder(root, false);
            driveLabel = Display(root);
            Query(root);
        }
        return false;
    }

    std::string Resolve(const QString& spelling)
    {
        const ShareSources shares = Shares();
        const QByteArray bytes = spelling.toUtf8();
        return ResolveShare(std::string_view(bytes.constData(), std::size_t(bytes.size())), shares.mounts,
                            shares.gvfsRoot);
    }

    // A share (as typed, or a folder chosen in the network folder) becomes
    // the target under the network button.
    bool SelectNetwork(const QString& spelling)
    {
        const std::string local = Resolve(spelling);
        if (local.empty()) {
            Notify(NoticeIcon::None, kAppTitle, kGeometryFailed);
            return false;
        }
        if (networkIndex >= 0)
            Check(networkIndex);
        if (!list->ListFolder(local, false))
            return Unusable();
        driveLabel = spelling;
        Query(local);
        return true;
    }

};

CDriveBar::CDriveBar(Settings& settings, std::vector<Volume> volumes, NoticeHandler notices, QWidget* parent)
    : QWidget(parent)
    , d(new Private(this, settings, std::move(notices)))
{
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    d->volumes = std::move(volumes);
    d->chooser = [this](const QString& title, const QString& startFolder) {
        return QFileDialog::getExistingDirectory(window(), title, startFolder, QFileDialog::ShowDirsOnly);
    };

    for (int i = 0; i < int(d->volumes.size()); ++i) {
        const Volume& v = d->volumes[std::size_t(i)];
        if (d->defaultIndex < 0 && v.mountPoint == "/")
            d->defaultIndex = i;
    }
    for (int i = 0; i < int(d->volumes.size()) && d->defaultIndex < 0; ++i)
        if (d->volumes[std::size_t(i)].type == DriveType::Fixed)
            d->defaultIndex = i;
    if (d->defaultIndex < 0 && !d->volumes.empty())
        d->defaultIndex = 0;

    std::size_t labels = d->volumes.size() + (settings.showNetwork == 1 ? 1 : 0);
    if (settings.firstStart && settings.orikaesi == 0 && labels >= 5)
        settings.orikaesi = 5;

    d->list = new CFolderListBox(this);

    for (int i = 0; i < int(d->volumes.size()); ++i) {
        const Volume& v = d->volumes[std::size_t(i)];
        auto* button = new CDriveButton(Display(v.mountPoint), Display(PathLastComponent(v.mountPoint)),
                                        ImageForVolumeType(v.type), false, this);
        connect(button, &CDriveButton::DriveSelect, this, [this, i] { SelectDrive(i); });
        d->buttons.push_back(button);
    }
    if (settings.showNetwork == 1) {
        d->networkIndex = int(d->buttons.size());
        auto* button = new CDriveButton(kNetworkLabel, kNetworkLabel, 7, true, this);
        connect(button, &CDriveButton::DriveSelect, this, [this] { SelectDrive(d->networkIndex); });
        // Queued: the entry dialog runs after the mouse event has been handled.
        connect(button, &CDriveButton::RightReleased, this, &CDriveBar::OpenNetworkEntry, Qt::QueuedConnection);
        d->buttons.push_back(button);
    }
    connect(d->list, &CFolderListBox::TargetChanged, this, &CDriveBar::TargetChanged);

    d->start = new QPushButton(QStringLiteral("START"), this);
    d->start->setToolTip(QStringLiteral("調査を開始します"));
    d->start->setAutoDefault(false);
    connect(d->start, &QPushButton::clicked, this, &CDriveBar::StartRequested);

    ApplyToolBarFont();

    if (d->defaultIndex >= 0) {
        SelectDrive(d->defaultIndex);
    } else {
        d->list->ListFolder("/", false);
        d->driveLabel = QStringLiteral("/");
        d->Query("/");
    }
}

CDriveBar::~CDriveBar() { delete d; }

QString CDriveBar::TargetPath() const { return d->list->SelectedDisplayPath(); }
std::string CDriveBar::TargetPathBytes() const { return d->list->SelectedPath(); }
QString CDriveBar::CurrentDriveLabel() const { return d->driveLabel; }
DriveGeometry CDriveBar::Geometry() const { return d->geometry; }
bool CDriveBar::GeometryKnown() const { return d->geometryKnown; }
CFolderListBox* CDriveBar::FolderList() const { return d->list; }
QPushButton* CDriveBar::StartButton() const { return d->start; }
const std::vector<CDriveButton*>& CDriveBar::DriveButtons() const { return d->buttons; }
int CDriveBar::DefaultDriveIndex() const { return d->defaultIndex; }
int CDriveBar::NetworkButtonIndex() const { return d->networkIndex; }
const DriveBarLayout& CDriveBar::CurrentLayout() const { return d->layout; }

void CDriveBar::SetFolderChooser(std::function<QString(const QString&, const QString&)> chooser)
{
    d->chooser = std::move(chooser);
}

void CDriveBar::SetShareSources(ShareSources sources) { d->fixedShares = std::move(sources); }

int CDriveBar::DriveIndexForLetter(QChar letter) const
{
    for (int i = 0; i < int(d->volumes.size()); ++i) {
        const QString label = Display(PathLastComponent(d->volumes[std::size_t(i)].mountPoint));
        if (!label.isEmpty() && label[0].toUpper() == letter.toUpper())
            return i;
    }
    return -1;
}

bool CDriveBar::SelectDrive(int index, const QString& path)
{
    if (index < 0 || index >= int(d->buttons.size()))
        return false;
    if (index == d->networkIndex) {
        QString share = path;
        if (share.isEmpty()) {
            share = d->chooser ? d->chooser(QStringLiteral("ネットワークドライブの選択"),
                                            Display(NetworkBrowseRoot()))
                               : QString();
            if (share.isEmpty())
                return false;
        }
        return d->SelectNetwork(share);
    }
    const std::string& root = d->volumes[std::size_t(index)].mountPoint;
    d->Check(index);
    if (!d->list->ListFolder(root, false))
        return d->Unusable();
    d->driveLabel = Display(root);
    d->Query(root);
    return true;
}

void CDriveBar::SelectPath(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    SelectPathBytes(std::string(bytes.constData(), std::size_t(bytes.size())));
}

void CDriveBar::SelectPathBytes(const std::string& path)
{
    if (path.empty())
        return;
    std::string cwd;
    if (path.front() != '/') {
        // A relative path in a deleted current folder names nothing: not "/".
        cwd = CurrentFolder();
        if (cwd.empty())
            return;
    }
    const std::string absolute = NormalisePath(path, cwd);
    const std::string root = VolumeRootOf(absolute);
    int button = -1;
    for (int i = 0; i < int(d->volumes.size()) && button < 0; ++i)
        if (!root.empty() && d->volumes[std::size_t(i)].mountPoint == root)
            button = i;
    // A folder on a network mount without a button of its own, or below the
    // folder where gvfs shows shares, belongs to the network button.
    if (button < 0 && d->networkIndex >= 0 && !root.empty() && IsNetworkPath(absolute, d->Shares()))
        button = d->networkIndex;
    if (!root.empty() && !CanOpenFolder(root)) {
        d->Unusable();
        return;
    }
    if (button >= 0)
        d->Check(button);
    d->list->ListFolder(absolute, true);
    if (!root.empty()) {
        d->driveLabel = Display(root);
        d->Query(root);
    }
}

void CDriveBar::OpenNetworkEntry()
{
    CNetDriveDialog dialog(window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.NetworkPath().trimmed();
    if (text.isEmpty())
        return;
    d->SelectNetwork(text);
}

void CDriveBar::ApplyToolBarFont()
{
    const QFont font = FontFromRecord(d->settings.toolBarFont);
    for (CDriveButton* button : d->buttons)
        button->setFont(font);
    d->list->setFont(font);
    d->start->setFont(font);
    const QFontMetrics fm(font);
    d->list->SetMinimumItemHeight(std::max(fm.height() + 2, kDriveImageSize));
    d->list->SetLeftMargin(6);
    LayOutBar();
}

void CDriveBar::LayOutBar()
{
    const QFontMetrics fm(d->list->font());
    DriveBarMetrics m;
    m.labelWidth = fm.horizontalAdvance(QStringLiteral("W:"));
    for (const CDriveButton* button : d->buttons)
        m.labelWidth = std::max(m.labelWidth, button->LabelWidth());
    m.textHeight = fm.height();
    m.imageWidth = kDriveImageSize;
    m.imageHeight = kDriveImageSize;
    m.sampleWidth = fm.horizontalAdvance(kSamplePath);
    d->layout = ComputeDriveBarLayout(int(d->buttons.size()), d->settings.orikaesi, m);
    for (std::size_t i = 0; i < d->buttons.size(); ++i)
        d->buttons[i]->setGeometry(d->layout.buttons[i]);
    d->list->setGeometry(d->layout.folderList);
    d->start->setGeometry(d->layout.start);
    setFixedSize(d->layout.size);
    updateGeometry();
}

} // namespace morvane
