#pragma once
// "オプション": colours and threshold of the share bars, what counts as
// 100 %, the two fonts, start-up, the drive buttons' wrap, the network
// button, the folder shown while surveying and compressed sizes. Shows
// "1234" beside each "文字" button in the colours and the tree font chosen
// so far. Interface thread only.
#include "settings/option_values.h"

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace morvane {

class CUpDown;

class COptionPage1 : public QWidget {
    Q_OBJECT
public:
    explicit COptionPage1(const OptionValues& values, QWidget* parent = nullptr);

    // Puts the controls into `values`; false (after the refusal message) when
    // a number field holds no number, whose field then has the focus.
    bool Save(OptionValues& values);
    const OptionValues& Values() const { return m_values; }

    // The colour and font choosers (default: Qt's dialogs). Empty result or
    // nullopt: cancelled.
    using ColorChooser = std::function<QColor(const QColor& initial, QWidget* parent)>;
    using FontChooser = std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)>;
    void SetColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    void SetFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }

    // The preview rectangles beside the two "文字" buttons (large, small).
    QRect PreviewRect(bool large) const;

    QCheckBox* DoOnStart() const { return m_doOnStart; }
    QCheckBox* ShowNetwork() const { return m_showNetwork; }
    QCheckBox* Compressed() const { return m_compressed; }
    QCheckBox* NoShowFolder() const { return m_noShowFolder; }
    QPushButton* LargeBarButton() const { return m_largeBar; }
    QPushButton* SmallBarButton() const { return m_smallBar; }
    QPushButton* LargeTextButton() const { return m_largeText; }
    QPushButton* SmallTextButton() const { return m_smallText; }
    QPushButton* TreeFontButton() const { return m_treeFontButton; }
    QPushButton* ToolBarFontButton() const { return m_toolBarFontButton; }
    QRadioButton* BaseUsed() const { return m_baseUsed; }
    QRadioButton* BaseCapacity() const { return m_baseCapacity; }
    QLineEdit* Threshold() const { return m_threshold; }
    QLineEdit* Orikaesi() const { return m_orikaesi; }
    CUpDown* ThresholdSpin() const { return m_thresholdSpin; }
    CUpDown* OrikaesiSpin() const { return m_orikaesiSpin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ChooseColor(std::uint32_t& member);
    void ChooseFont(bool tree);

    OptionValues m_values;
    ColorChooser m_chooseColor;
    FontChooser m_chooseFont;
    QCheckBox* m_doOnStart;
    QCheckBox* m_showNetwork;
    QCheckBox* m_compressed;
    QCheckBox* m_noShowFolder;
    QPushButton* m_largeBar;
    QPushButton* m_smallBar;
    QPushButton* m_largeText;
    QPushButton* m_smallText;
    QPushButton* m_treeFontButton;
    QPushButton* m_toolBarFontButton;
    QRadioButton* m_baseUsed;
    QRadioButton* m_baseCapacity;
    QLineEdit* m_threshold;
    QLineEdit* m_orikaesi;
    CUpDown* m_thresholdSpin;
    CUpDown* m_orikaesiSpin;
};

// A font as the settings keep it: pixel height as a negative height, the
// weight on the 100..900 scale, the family as the face name; the keys that
// Qt has no use for keep their values from `old`.
LogFontRecord RecordFromFont(const QFont& font, const LogFontRecord& old, double logicalDpiY);

} // namespace morvane
