#pragma once
// The main window's survey cycle: start (progress dialog, cleared tree,
// request), the growing tree and the progress shown while the worker runs,
// its notices, its one abort, and the adoption of the result into the
// window's document. Interface thread only.
//
// Ownership: the controller owns the worker and the progress dialog; it is
// destroyed before the document and the views it was given, and its
// destructor aborts and joins a running survey first.
#include "survey/morvane_doc.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QMainWindow;
class QMessageBox;

namespace morvane {

struct Settings;
class CMorvaneList;
class CMorvaneView;
class CProgressDialog;
class CStatusFigures;
class CSurveyWorker;
struct SurveyBatch;

class CSurveyController : public QObject {
    Q_OBJECT
public:
    // All references outlive the controller; `window` parents its dialogs
    // and carries the message pane.
    CSurveyController(CMorvaneDoc& doc, const Settings& settings, CMorvaneView* view, CMorvaneList* graph,
                      CStatusFigures& status, QMainWindow* window);
    ~CSurveyController() override;

    // Surveys `target` (bytes); the result is sorted in `sortMode` before it
    // is shown. False when a survey runs already (the message pane says so)
    // or the target is empty.
    bool Start(const std::string& target, SortMode sortMode, std::uint32_t simulatedClusterSize);
    bool Running() const;
    // The one way to stop a running survey; its result is still adopted
    // (the walk's partial result, sorted unless the abort came during the sort).
    void Abort();
    // The window is closing: abort, and hide the progress dialog so that it
    // does not keep the program running.
    void AbortForClose();

    CProgressDialog* ProgressDialog() const;
    CSurveyWorker* Worker() const { return m_worker.get(); }
    // A survey that found something has been shown since the start.
    bool HaveResult() const { return m_haveResult; }
    // The rounding cluster size of the shown survey.
    std::uint32_t LastClusterSize() const { return m_lastClusterSize; }
    // The shown survey made an item of every file.
    bool LastShowFiles() const { return m_lastShowFiles; }

signals:
    // A survey has started or ended: the commands' grey state changes.
    void RunningChanged();
    // A survey has been adopted and shown.
    void SurveyShown();

private:
    void OnProgress(const SurveyBatch& batch);
    void OnNotice(const QString& text);
    void OnFinished();
    // A message box that does not block: the survey and the window go on
    // while it is open, and it goes with the window.
    QMessageBox* ShowMessage(int icon, const QString& text);

    CMorvaneDoc& m_doc;
    const Settings& m_settings;
    CMorvaneView* m_view;
    CMorvaneList* m_graph;
    CStatusFigures& m_status;
    QMainWindow* m_window;
    std::unique_ptr<CSurveyWorker> m_worker;
    QPointer<CProgressDialog> m_progress;
    QPointer<QMessageBox> m_notice; // the survey's notice, open until answered
    bool m_haveResult = false;
    bool m_surveyShowFiles = false; // the running survey makes an item of every file
    bool m_lastShowFiles = false;
    std::uint32_t m_lastClusterSize = 0;
};

} // namespace morvane
