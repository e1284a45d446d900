#include "frame/status_figures.h"

#include "common/format.h"
#include "survey/morvane_doc.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <cmath>

namespace morvane {

namespace {
// Millions of bytes, truncated toward zero, with digit grouping.
QString Millions(double bytes)
{
    const auto m = static_cast<long long>(std::trunc(bytes * 0.000001));
    return QString::fromStdString(GroupDigits(std::to_string(m)));
}
QString Count(long long n) { return QString::fromStdString(GroupDigits(std::to_string(n))); }
} // namespace

std::array<QString, 5> StatusTexts(const CMorvaneDoc& doc)
{
    const bool known = doc.clusterSize != 0;
    const QString unknown = QStringLiteral("????");
    std::array<QString, 5> t;
    t[0] = QStringLiteral("全容量 ") + (known ? Millions(doc.volumeCapacity) : unknown) + QStringLiteral("M");
    t[1] = QStringLiteral("未使用 ") + (known ? Millions(doc.volumeCapacity - doc.usedCapacity) : unknown)
        + QStringLiteral("M");
    t[2] = QStringLiteral("全ﾌｧｲﾙ数 ") + (doc.totalFiles == -1 ? QStringLiteral("未調査") : Count(doc.totalFiles));
    t[3] = QStringLiteral("全ﾌｫﾙﾀﾞ数 ")
        + (doc.totalFolders == -1 ? QStringLiteral("未調査") : Count(doc.totalFolders));
    t[4] = (known ? Count(doc.clusterSize) : unknown) + QStringLiteral(" ﾊﾞｲﾄ/ｸﾗｽﾀ");
    return t;
}

CStatusFigures::CStatusFigures(QStatusBar* bar)
{
    static const char* const kSamples[5] = {"全容量 999,999M", "使用済 999,999M", "全ﾌｧｲﾙ数 99999999",
                                            "全ﾌｫﾙﾀﾞ数 99999999", "999999 ﾊﾞｲﾄ/ｸﾗｽﾀ"};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(bar);
        label->setContentsMargins(4, 0, 4, 0);
        const QString sample = QString::fromUtf8(kSamples[i]);
        label->setMinimumWidth(0);
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(sample) + 8);
        bar->addPermanentWidget(label);
        m_labels[i] = label;
    }
}

void CStatusFigures::Update(const CMorvaneDoc& doc)
{
    const auto texts = StatusTexts(doc);
    for (int i = 0; i < 5; ++i) {
        QLabel* label = m_labels[i];
        label->setText(texts[i]);
        // Each pane is as wide as its current text.
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(texts[i]) + 8);
    }
}

QString CStatusFigures::Text(int pane) const { return m_labels[pane - 1]->text(); }

} // namespace morvane
