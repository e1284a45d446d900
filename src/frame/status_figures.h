#pragma once
// The five figures of the status bar: capacity, unused space, files, folders
// and the cluster size of the current target and the last survey.
#include <QString>
#include <array>

class QLabel;
class QStatusBar;

namespace morvane {

class CMorvaneDoc;

// The five pane texts for the document's figures.
std::array<QString, 5> StatusTexts(const CMorvaneDoc& doc);

// Five permanent labels on a status bar, each as wide as its text.
class CStatusFigures {
public:
    explicit CStatusFigures(QStatusBar* bar);
    void Update(const CMorvaneDoc& doc);
    QString Text(int pane) const; // pane 1..5
    QLabel* Label(int pane) const { return m_labels[pane - 1]; }

private:
    std::array<QLabel*, 5> m_labels{};
};

} // namespace morvane
