#pragma once
// The backup copy: every candidate that is not cancelled copied into the
// destination, laid out as the survey reckoned (backup/backup_layout.h),
// through the file operation module on a worker thread. Everything that
// touches the file system runs there, the checks before the copy too (the
// destination's existence, its overlap with a candidate, making it), so a
// slow or dead destination never holds the window; the questions are asked on
// the interface thread while the worker waits (a cancel ends the wait).
// Progress shows in a window with a cancel button (the checks before the copy
// too, when they take a while); the end brings a summary of what was copied, skipped and failed.
//
// Owned by the backup dialog; destroying it cancels a running copy and joins
// its worker.
#include "platform/file_ops.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QProgressDialog;
class QTimer;

namespace morvane {

class CBackupDialog;

class CBackupCopyRun : public QObject {
    Q_OBJECT
public:
    explicit CBackupCopyRun(CBackupDialog* dialog);
    ~CBackupCopyRun() override;

    // Reads the dialog, asks what has to be asked and starts the worker.
    void Start();
    bool Running() const { return m_thread.joinable(); }
    void Cancel();
    // The summary text of the last run (also shown in its message).
    const QString& Summary() const { return m_summary; }
    QProgressDialog* Progress() const { return m_progress; }

    // Whether a path is an existing folder; called on the worker thread
    // (replaceable by tests, to stand for a destination that does not answer).
    std::function<bool(const std::string&)> folderTest;

signals:
    void Finished(); // after every start, also when a check or an answer ended it before the copy

private:
    struct Totals {
        std::uint64_t files = 0, folders = 0, bytes = 0, skipped = 0;
        bool cancelled = false;
        std::vector<FileOpError> errors;
    };
    void Work(std::vector<std::string> candidates, std::size_t rows, std::string dest, bool fullPaths);
    // The checks and questions before the copy (worker thread): false when
    // the run ends there.
    bool Prepare(const std::vector<std::string>& candidates, std::size_t rows, const std::string& dest);
    // Asks on the interface thread and waits for the answer (worker thread);
    // a cancel answers Cancel.
    QMessageBox::StandardButton AskOnInterface(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                               QMessageBox::StandardButtons buttons);
    OverwriteChoice AskOverwrite(const OverwriteQuestion& question); // worker thread
    void Done(std::optional<Totals> totals); // interface thread; empty: ended before the copy

    CBackupDialog* m_dialog;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<QMessageBox::StandardButton> m_answer;
    FileOpProgress m_latest; // guarded by m_mutex
    QProgressDialog* m_progress = nullptr;
    QTimer* m_progressTimer = nullptr;
    QString m_summary;
};

} // namespace morvane
