#pragma once
// Helpers for driving the real widgets headless: waiting for the event loop,
// answering modal dialogs, a private settings folder.
#include "frame/main_frame.h"
#include "frame/survey_worker.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace morvane::test {

// Runs the event loop until `done` holds; false after a generous safety
// limit (a hang, not a speed measurement).
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Answers every modal dialog that opens while it lives: message boxes are
// recorded and accepted; other dialogs go to `onDialog` (default: reject).
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QDialog*)> onDialog = {}) : m_onDialog(std::move(onDialog))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    QStringList texts;
    QStringList captions;
    QList<QMessageBox::Icon> icons;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts << box->text();
            captions << box->windowTitle();
            icons << box->icon();
            box->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (m_onDialog)
                m_onDialog(dialog);
            else
                dialog->reject();
        }
    }
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::function<void(QDialog*)> m_onDialog;
};

// XDG_CONFIG_HOME pointed at a fresh folder for the object's life.
class TempConfigHome {
public:
    TempConfigHome()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    ~TempConfigHome()
    {
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    const std::string& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    bool m_had = false;
    std::string m_old;
};

// Selects `path` in `frame` and surveys it to the end; false when the
// survey could not start or did not end.
inline bool SurveyAndWait(CMainFrame& frame, const std::string& path)
{
    frame.SelectPath(path);
    bool shown = false;
    auto c = QObject::connect(&frame, &CMainFrame::SurveyShown, [&shown] { shown = true; });
    const bool ok = frame.StartSurvey() && WaitFor([&] { return shown; });
    QObject::disconnect(c);
    return ok;
}

// Holds a survey's job at a known point: the `n`th folder (1 = the first)
// that `stage` reaches, until the job is aborted or a safety limit passes.
// Shared with the hook, so it outlives a worker destroyed mid-survey.
struct SurveyHold {
    std::atomic<int> seen{0};
    std::atomic<bool> held{false};
    std::atomic<bool> releasedByAbort{false};
    std::atomic<bool> released{false};

    static std::shared_ptr<SurveyHold> At(CSurveyWorker& worker, CSurveyWorker::Stage stage, int n)
    {
        auto hold = std::make_shared<SurveyHold>();
        worker.SetStageHook([hold, stage, n](const CBackgroundJob& job, CSurveyWorker::Stage s, std::string_view) {
            if (s != stage || ++hold->seen != n)
                return;
            hold->held = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!job.AbortRequested() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hold->releasedByAbort = job.AbortRequested();
            hold->released = true;
        });
        return hold;
    }
};

} // namespace morvane::test
