#pragma once
// The share graph pane: the right pane of the main window. It has no items of
// its own: beside every row that the folder tree shows it paints, on the same
// pixel rows, the folder's bar, size, share and file count. It follows the
// tree's scrolling (bar, wheel, keys, selection) by repainting from the
// tree's first visible row. Interface thread only.
#include "common/settings.h"
#include "survey/morvane_doc.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class QFontMetrics;

namespace morvane {

class CMorvaneView;

// Where everything of one row goes, in pane coordinates.
struct ShareRowLayout {
    bool hasBar = false;     // false when the percent base is 0
    QRect bar;               // the filled bar
    QRect hollow;            // the cluster-rounding tail drawn hollow; empty when none
    QRect marker;            // the left margin marker
    bool large = false;
    QColor barColor;
    QColor textColor;
    int lmax = 0;            // the full bar length
    int textTop = 0;
    QString sizeText;        // FormatSize with grouping and unit letter
    int sizeX = 0;
    int bytesX = 0;          // " Bytes"
    QString percentText;     // "%6.1f%"
    int percentX = 0;
    QString filesText;       // "N Files"; empty when file counts are off
    int filesX = 0;
};

inline constexpr const char* kBytesText = " Bytes";

// Lays out the row of record `record` whose top is `top` and height `h`.
// `window` is the colour that erases (background).
ShareRowLayout ComputeShareRow(const CMorvaneDoc& doc, std::int32_t record, const Settings& settings,
                               bool showFileCount, const QFontMetrics& metrics, int top, int h,
                               const QColor& defaultText);

class CMorvaneList : public QWidget {
    Q_OBJECT
public:
    CMorvaneList(CMorvaneView* tree, Settings& settings, QWidget* parent = nullptr);

    bool ShowFileCount() const { return m_showFileCount; }
    void SetShowFileCount(bool on);
    // While a survey runs the pane paints nothing.
    void SetSurveyRunning(bool running);
    bool SurveyRunning() const { return m_surveyRunning; }
    void SetPaneFont(const QFont& font);

    // The tree item drawn at pane y, or none.
    ItemHandle ItemAt(int y) const;
    // The pane y of the first visible tree row's top, and the row height (0: no rows).
    int FirstRowTop() const;
    int RowHeight() const;
    // Paints one row (the tree calls this through repaint; tests through a pixmap).
    void PaintShareRow(QPainter& painter, std::int32_t record, int top, int h, bool selected) const;

signals:
    // Double click on a row: the file details of its folder.
    void FileDetailsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QModelIndex FirstVisibleIndex() const;
    int ViewportOffset() const;

    CMorvaneView* m_tree;
    Settings& m_settings;
    bool m_showFileCount = true;
    bool m_surveyRunning = false;
};

} // namespace morvane
