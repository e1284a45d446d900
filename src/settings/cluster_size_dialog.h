#pragma once
// The cluster size simulation dialog: pick a cluster size between 512 and
// 32768 bytes, or none. Every opening starts at "シミュレートしない".
#include <QDialog>
#include <cstdint>

class QListWidget;

namespace morvane {

class CClusterSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CClusterSizeDialog(QWidget* parent = nullptr);
    // The value of list entry `index`: 0 for entry 0 or no selection, else
    // 512 doubled index - 1 times.
    static std::uint32_t SizeForIndex(int index);
    // The chosen size; valid after OK.
    std::uint32_t ChosenClusterSize() const { return m_result; }
    QListWidget* List() const { return m_list; }

    void accept() override;

private:
    QListWidget* m_list;
    std::uint32_t m_result = 0;
};

} // namespace morvane
