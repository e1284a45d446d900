// The options command: the sheet, and how its values are taken over.
#include "frame/main_frame.h"

#include "frame/drive_bar.h"
#include "frame/settings_change.h"
#include "settings/option_sheet.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/view_style.h"

#include <QMessageBox>

namespace morvane {

void CMainFrame::CmdOptions()
{
    COptionSheet1 sheet(OptionValuesFrom(m_settings), this);
    if (sheet.exec() != QDialog::Accepted)
        return;
    ApplyOptions(sheet.Values());
}

CMainFrame::OptionsApplied CMainFrame::ApplyOptions(const OptionValues& v)
{
    OptionsApplied done;
    Settings& s = m_settings;
    s.largeColor = v.largeColor;
    s.smallColor = v.smallColor;
    s.largeTextColor = v.largeTextColor;
    s.smallTextColor = v.smallTextColor;

    // 100 % as the drive's capacity needs a capacity; a result without one
    // keeps the survey total.
    if (v.baseUnit == 1 && !(m_doc.baseCapacity > 0) && m_doc.records.size() > 0) {
        QMessageBox::information(this, QStringLiteral("Morvane"),
                                 QStringLiteral("ドライブ全容量が不明なので、全容量を100%にして計算できません"));
        s.baseUnit = 0;
    } else {
        s.baseUnit = v.baseUnit;
    }
    s.doOnStart = v.doOnStart;
    if (v.showNetwork != s.showNetwork)
        QMessageBox::information(this, QStringLiteral("Morvane"),
                                 QStringLiteral("ネットワークボタンの有無を変更したときはMorvaneを再起動してください。"));
    s.showNetwork = v.showNetwork; // the bar shows it from the next start
    s.noShowFolder = v.noShowFolder;
    s.threshold = v.threshold;
    const bool relayBar = v.orikaesi != s.orikaesi;
    s.orikaesi = v.orikaesi;

    unsigned changes = settings_change::kColours | settings_change::kLevels | settings_change::kOther;
    s.toolBarFont = v.toolBarFont;
    if (v.toolBarFontChanged)
        changes |= settings_change::kToolBarFont; // lays the bar out as well
    else if (relayBar)
        changes |= settings_change::kBarLayout;
    s.font = v.treeFont;
    if (v.treeFontChanged)
        changes |= settings_change::kTreeFont;
    s.level1 = v.level1;
    s.level2 = v.level2;
    s.extFiler = v.extFiler;
    s.bitOption1 = v.compressed ? (s.bitOption1 | kBitCompressed) : (s.bitOption1 & ~kBitCompressed);

    emit SettingsChanged(changes);
    done.treeFontRecreated = (changes & settings_change::kTreeFont) != 0;
    done.barLaidOut = (changes & (settings_change::kToolBarFont | settings_change::kBarLayout)) != 0;
    return done;
}

} // namespace morvane
