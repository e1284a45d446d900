#pragma once
// The backup copy: every candidate that is not cancelled copied into the
// destination, laid out as the survey reckoned (backup/backup_layout.h),
// through the file operation module on a worker thread. Questions about
// existing files are asked on the interface thread while the worker waits
// (a cancel ends the wait); progress shows in a window with a cancel button;
// the end brings a summary of what was copied, skipped and failed.
//
// Owned by the backup dialog; destroying it cancels a running copy and joins
// its worker.
#include "platform/file_ops.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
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

signals:
    void Finished();

private:
    struct Totals {
        std::uint64_t files = 0, folders = 0, bytes = 0, skipped = 0;
        bool cancelled = false;
        std::vector<FileOpError> errors;
    };
    void Work(std::vector<std::string> candidates, std::string dest, bool fullPaths);
    OverwriteChoice AskOverwrite(const OverwriteQuestion& question); // worker thread
    void Done(Totals totals);

    CBackupDialog* m_dialog;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<OverwriteChoice> m_answer;
    FileOpProgress m_latest; // guarded by m_mutex
    QProgressDialog* m_progress = nullptr;
    QTimer* m_progressTimer = nullptr;
    QString m_summary;
};

} // namespace morvane
