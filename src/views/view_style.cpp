#include "views/view_style.h"

#include "common/format.h"

#include <QApplication>
#include <QFontDatabase>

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
    if (record.height < 0)
        font.setPixelSize(-record.height);
    else if (record.height > 0)
        font.setPixelSize(record.height * 4 / 5 > 0 ? record.height * 4 / 5 : record.height); // cell height
    font.setBold(record.weight >= 600);
    if (record.weight > 0 && record.weight != 400 && record.weight != 700)
        font.setWeight(static_cast<QFont::Weight>(qBound(1, record.weight, 1000)));
    font.setItalic(record.italic != 0);
    return font;
}

QString DisplayText(std::string_view bytes) { return QString::fromStdString(ToValidUtf8(bytes)); }

} // namespace morvane
