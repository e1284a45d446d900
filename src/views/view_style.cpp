#include "views/view_style.h"

#include "common/format.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace morvane {

QColor ColorFromRef(std::uint32_t c) { return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)); }

std::uint32_t ColorToRef(const QColor& color)
{
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 | std::uint32_t(color.blue()) << 16;
}

QFont FontFromRecord(const LogFontRecord& record)
{
    QFont font = QApplication::font();
    if (!record.faceName.empty() && record.faceName != "System")
        font.setFamily(QString::fromStdString(record.faceName));
    // The store clamps heights to +-1000; a record made in code is clamped here.
    constexpr int kMaxPixels = 1000;
    if (record.height < 0) {
        font.setPixelSize(std::min(-std::max(record.height, -kMaxPixels), kMaxPixels));
    } else if (record.height > 0) {
        // A cell height: the em size whose ascent plus descent in this face
        // makes the height, measured once at a large size for precision.
        constexpr int kProbe = 200;
        QFont probe = font;
        probe.setPixelSize(kProbe);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        const int height = std::min(record.height, kMaxPixels);
        const long em = cell > 0 ? std::lround(height * kProbe / cell) : height;
        font.setPixelSize(int(std::clamp<long>(em, 1, kMaxPixels)));
    }
    // 0 is "any weight": the normal one. Qt weighs on the same 1 to 1000
    // scale; a face without the weight asked for is matched or emboldened
    // by Qt as the system would (600 and more draw bold).
    font.setWeight(record.weight > 0 ? QFont::Weight(std::clamp(record.weight, 1, 1000)) : QFont::Normal);
    font.setItalic(record.italic != 0);
    return font;
}

QString DisplayText(std::string_view bytes) { return QString::fromStdString(ToValidUtf8(bytes)); }

} // namespace morvane
