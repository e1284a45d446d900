#pragma once
// "ｿｰﾄ中です": shown while a large tree is sorted, with the folder being sorted.
#include <QDialog>
#include <QElapsedTimer>
#include <string_view>

class QLabel;

namespace morvane {

class CSortDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSortDialog(QWidget* parent = nullptr);
    // Shows `label`; repaints at most every 50 ms so that the sort is not slowed.
    void SetFolder(std::string_view label);

private:
    QLabel* m_label;
    QElapsedTimer m_clock;
};

} // namespace morvane
