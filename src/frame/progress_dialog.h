#pragma once
// The modeless progress dialog of a running survey: "検索しています", the folder
// being scanned and, for a volume root, a progress bar. "中断" (or Escape, or
// closing the window) only asks for the abort (AbortRequested); the owner of
// the survey closes the dialog when the survey has ended. The dialog holds
// nothing of the survey, so it can never outlive what it stops.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace morvane {

class CProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDialog(QWidget* parent = nullptr);

    void SetFolder(const QString& path);
    // -1 hides the bar (the target is not a volume root).
    void SetPercent(int percent);

    QString FolderText() const;
    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* AbortButton() const { return m_abort; }

    void reject() override;

signals:
    // "中断", Escape or the close box.
    void AbortRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_folder;
    QProgressBar* m_bar;
    QPushButton* m_abort;
    QString m_fullFolder;
};

} // namespace morvane
