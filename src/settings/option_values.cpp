#include "settings/option_values.h"

#include <QLineEdit>
#include <QMessageBox>
#include <limits>

namespace morvane {

OptionValues OptionValuesFrom(const Settings& s)
{
    OptionValues v;
    v.largeColor = s.largeColor;
    v.smallColor = s.smallColor;
    v.largeTextColor = s.largeTextColor;
    v.smallTextColor = s.smallTextColor;
    v.baseUnit = s.baseUnit;
    v.treeFont = s.font;
    v.toolBarFont = s.toolBarFont;
    v.doOnStart = s.doOnStart;
    v.threshold = s.threshold;
    v.orikaesi = s.orikaesi;
    v.noShowFolder = s.noShowFolder;
    v.showNetwork = s.showNetwork;
    v.compressed = (s.bitOption1 & kBitCompressed) != 0;
    v.level1 = s.level1;
    v.level2 = s.level2;
    v.extFiler = s.extFiler;
    return v;
}

std::optional<int> ParseFieldNumber(const QString& text, bool isSigned)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (isSigned && i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

std::optional<int> TakeFieldNumber(QLineEdit* field, bool isSigned)
{
    const std::optional<int> value = ParseFieldNumber(field->text(), isSigned);
    if (!value) {
        QMessageBox::warning(field->window(), QStringLiteral("Morvane"),
                             isSigned ? QStringLiteral("整数を入力してください。")
                                      : QStringLiteral("正の整数を入力してください。"));
        field->setFocus();
        field->selectAll();
    }
    return value;
}

} // namespace morvane
