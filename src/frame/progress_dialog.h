#pragma once
// The modeless progress dialog of a running survey: "検索しています", the folder
// being scanned and, for a volume root, a progress bar. "中断" (or Escape, or
// closing the window) only raises the abort flag; the main frame closes the
// dialog when the survey has ended.
#include <QDialog>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace morvane {

class CProgressDialog : public QDialog {
    Q_OBJECT
public:
    // `abortFlag` outlives the dialog.
    CProgressDialog(std::atomic<int>& abortFlag, QWidget* parent = nullptr);

    void SetFolder(const QString& path);
    // -1 hides the bar (the target is not a volume root).
    void SetPercent(int percent);

    QString FolderText() const;
    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* AbortButton() const { return m_abort; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic<int>& m_abortFlag;
    QLabel* m_folder;
    QProgressBar* m_bar;
    QPushButton* m_abort;
    QString m_fullFolder;
};

} // namespace morvane
