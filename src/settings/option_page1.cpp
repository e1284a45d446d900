#include "settings/option_page1.h"

#include "settings/dialog_units.h"
#include "settings/up_down.h"
#include "views/view_style.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace morvane {

namespace {
const QString kPreviewText = QStringLiteral("1234");
} // namespace

LogFontRecord RecordFromFont(const QFont& font, const LogFontRecord& old, double logicalDpiY)
{
    LogFontRecord r = old;
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * logicalDpiY / 72.0));
    r.height = -std::max(1, pixels);
    r.width = 0;
    r.weight = font.weight();
    r.italic = font.italic() ? 1 : 0;
    r.faceName = font.family().toStdString();
    return r;
}

COptionPage1::COptionPage1(const OptionValues& values, QWidget* parent) : QWidget(parent), m_values(values)
{
    m_chooseColor = [](const QColor& initial, QWidget* owner) { return QColorDialog::getColor(initial, owner); };
    m_chooseFont = [](const QFont& initial, QWidget* owner) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, owner);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    };

    const CDialogUnits du(font());
    UseTemplateGroupBoxes(this);
    // Groups first: the controls over them stay on top.
    auto* largeGroup = new QGroupBox(QStringLiteral("占有率大の色"), this);
    du.Place(largeGroup, 7, 50, 140, 30);
    auto* smallGroup = new QGroupBox(QStringLiteral("占有率小の色"), this);
    du.Place(smallGroup, 7, 85, 140, 30);
    auto* baseGroup = new QGroupBox(QStringLiteral("100%の値"), this);
    du.Place(baseGroup, 150, 5, 118, 39);

    auto check = [&](const char* text, int x, int y, int w, int h) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        du.Place(box, x, y, w, h);
        return box;
    };
    auto button = [&](const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        du.Place(b, x, y, w, h);
        return b;
    };
    m_doOnStart = check("起動と同時に調査開始", 5, 5, 100, 10);
    m_showNetwork = check("ﾈｯﾄﾜｰｸﾎﾞﾀﾝを表示する", 5, 20, 136, 9);
    m_compressed = check("圧縮を考慮する", 5, 35, 136, 9);
    m_largeBar = button("ｸﾞﾗﾌ", 12, 60, 27, 15);
    m_largeText = button("文字", 42, 60, 25, 15);
    m_smallBar = button("ｸﾞﾗﾌ", 12, 95, 27, 15);
    m_smallText = button("文字", 42, 95, 25, 15);
    // A number field: its label, the field and the arrows (0 to 100) beside it.
    auto numberField = [&](const char* text, QRect label, QRect field, QRect arrows, QLineEdit*& edit,
                           CUpDown*& spin) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        du.Place(l, label.x(), label.y(), label.width(), label.height());
        edit = new QLineEdit(this);
        du.Place(edit, field.x(), field.y(), field.width(), field.height());
        l->setBuddy(edit);
        spin = new CUpDown(edit, 0, 100, this);
        du.Place(spin, arrows.x(), arrows.y(), arrows.width(), arrows.height());
    };
    numberField("占有率大のしきい値(%)", {5, 124, 88, 15}, {97, 125, 40, 14}, {137, 125, 8, 13}, m_threshold,
                m_thresholdSpin);
    m_baseUsed = new QRadioButton(QStringLiteral("全使用容量（従来通り）"), this);
    du.Place(m_baseUsed, 156, 17, 102, 10);
    m_baseCapacity = new QRadioButton(QStringLiteral("ドライブの全容量"), this);
    du.Place(m_baseCapacity, 156, 30, 102, 10);
    numberField("ﾄﾞﾗｲﾌﾞﾎﾞﾀﾝの折り返し数\n(0で折り返ししない)", {150, 50, 125, 19}, {151, 69, 46, 13},
                {195, 70, 8, 12}, m_orikaesi, m_orikaesiSpin);
    m_noShowFolder = check("調査中フォルダ名を表示しない", 150, 85, 125, 11);
    m_treeFontButton = button("フォント変更", 150, 100, 120, 15);
    m_toolBarFontButton = button("ツールバーフォント変更", 150, 120, 120, 15);
    // The spin arrows sit over the fields' right edge, as the template has them.
    m_thresholdSpin->raise();
    m_orikaesiSpin->raise();

    // Start of the page: the controls from the members.
    m_doOnStart->setChecked(m_values.doOnStart != 0);
    m_showNetwork->setChecked(m_values.showNetwork != 0);
    m_compressed->setChecked(m_values.compressed);
    m_noShowFolder->setChecked(m_values.noShowFolder != 0);
    m_threshold->setText(QString::number(m_values.threshold));
    m_orikaesi->setText(QString::number(m_values.orikaesi));
    (m_values.baseUnit == 0 ? m_baseUsed : m_baseCapacity)->setChecked(true);

    connect(m_largeBar, &QPushButton::clicked, this, [this] { ChooseColor(m_values.largeColor); });
    connect(m_smallBar, &QPushButton::clicked, this, [this] { ChooseColor(m_values.smallColor); });
    connect(m_largeText, &QPushButton::clicked, this, [this] { ChooseColor(m_values.largeTextColor); });
    connect(m_smallText, &QPushButton::clicked, this, [this] { ChooseColor(m_values.smallTextColor); });
    connect(m_treeFontButton, &QPushButton::clicked, this, [this] { ChooseFont(true); });
    connect(m_toolBarFontButton, &QPushButton::clicked, this, [this] { ChooseFont(false); });

    setMinimumSize(du.Size(279, 151));
}

void COptionPage1::ChooseColor(std::uint32_t& member)
{
    const QColor chosen = m_chooseColor(ColorFromRef(member), this);
    if (!chosen.isValid())
        return;
    member = ColorToRef(chosen);
    update();
}

void COptionPage1::ChooseFont(bool tree)
{
    LogFontRecord& record = tree ? m_values.treeFont : m_values.toolBarFont;
    const std::optional<QFont> chosen = m_chooseFont(FontFromRecord(record), this);
    if (!chosen)
        return;
    record = RecordFromFont(*chosen, record, logicalDpiY());
    (tree ? m_values.treeFontChanged : m_values.toolBarFontChanged) = true;
    update();
}

bool COptionPage1::Save(OptionValues& values)
{
    const std::optional<int> threshold = TakeFieldNumber(m_threshold, false);
    if (!threshold)
        return false;
    const std::optional<int> orikaesi = TakeFieldNumber(m_orikaesi, true);
    if (!orikaesi)
        return false;
    m_values.doOnStart = m_doOnStart->isChecked() ? 1 : 0;
    m_values.showNetwork = m_showNetwork->isChecked() ? 1 : 0;
    m_values.compressed = m_compressed->isChecked();
    m_values.noShowFolder = m_noShowFolder->isChecked() ? 1 : 0;
    m_values.threshold = *threshold;
    m_values.orikaesi = *orikaesi;
    m_values.baseUnit = m_baseUsed->isChecked() ? 0 : 1;
    // This page's members only; the second page keeps its own.
    const OptionValues& v = m_values;
    values.largeColor = v.largeColor;
    values.smallColor = v.smallColor;
    values.largeTextColor = v.largeTextColor;
    values.smallTextColor = v.smallTextColor;
    values.baseUnit = v.baseUnit;
    values.treeFont = v.treeFont;
    values.toolBarFont = v.toolBarFont;
    values.treeFontChanged = v.treeFontChanged;
    values.toolBarFontChanged = v.toolBarFontChanged;
    values.doOnStart = v.doOnStart;
    values.threshold = v.threshold;
    values.orikaesi = v.orikaesi;
    values.noShowFolder = v.noShowFolder;
    values.showNetwork = v.showNetwork;
    values.compressed = v.compressed;
    return true;
}

QRect COptionPage1::PreviewRect(bool large) const
{
    const QRect button = (large ? m_largeText : m_smallText)->geometry();
    const QFontMetrics fm(FontFromRecord(m_values.treeFont));
    // Right of the button by a quarter of its height, as wide as the text
    // and four pixels, as high as the button.
    const int top = button.top();
    const int right = button.right() + 1, bottom = button.bottom() + 1;
    const int x = right + (bottom - top) / 4;
    return QRect(x, top, fm.horizontalAdvance(kPreviewText) + 4, bottom - top);
}

void COptionPage1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    const QFont font = FontFromRecord(m_values.treeFont);
    p.setFont(font);
    const QFontMetrics fm(font);
    for (bool large : {true, false}) {
        const QRect r = PreviewRect(large);
        p.fillRect(r, ColorFromRef(large ? m_values.largeColor : m_values.smallColor));
        p.setPen(ColorFromRef(large ? m_values.largeTextColor : m_values.smallTextColor));
        const int y = r.top() + r.height() / 2 - fm.height() / 2;
        p.drawText(QPoint(r.left() + 2, y + fm.ascent()), kPreviewText);
    }
}

} // namespace morvane
