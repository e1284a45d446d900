#pragma once
// One long file operation (a copy, a trash run) on a worker thread while the
// window keeps painting: Run() starts the worker and returns when it has
// finished, running the event loop meanwhile; after half a second a progress
// dialog with a cancel button appears. Questions the worker has (overwrite?)
// are asked on the interface thread and the worker waits for the answer,
// which always comes: the loop runs until the worker ends.
#include "platform/file_ops.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class QProgressDialog;
class QWidget;

namespace morvane {

class CFileJob : public QObject {
    Q_OBJECT
public:
    // `parent` is the window the progress dialog and questions belong to.
    CFileJob(QWidget* parent, QString title);
    ~CFileJob() override;

    // Runs `work` on a worker thread and waits for it, events flowing. Not re-entrant.
    void Run(const std::function<void(CFileJob&)>& work);
    bool Running() const { return m_running; }
    // Interface thread: asks the worker to stop (the cancel button does this).
    void Cancel() { m_cancel.store(true); }

    // Worker side.
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    void Progress(std::uint64_t done, std::uint64_t total, const std::string& current);
    // Asks on the interface thread with `asker` and waits for the answer.
    OverwriteChoice AskOverwrite(const OverwriteQuestion& question);

    // The question asked on the interface thread; default: a message box with
    // the five answers.
    std::function<OverwriteChoice(QWidget*, const OverwriteQuestion&)> asker;
    static OverwriteChoice AskWithMessageBox(QWidget* parent, const OverwriteQuestion& question);

private:
    void ShowProgress();

    QPointer<QWidget> m_parent;
    QString m_title;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    std::mutex m_mutex; // guards the progress text and the answer
    std::condition_variable m_answered;
    std::uint64_t m_done = 0, m_total = 0;
    std::string m_current;
    QPointer<QProgressDialog> m_dialog;
};

} // namespace morvane
