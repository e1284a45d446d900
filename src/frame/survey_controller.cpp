#include "frame/survey_controller.h"

#include "common/settings.h"
#include "frame/progress_dialog.h"
#include "frame/status_figures.h"
#include "frame/survey_worker.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/tree_images.h"
#include "views/tree_model.h"
#include "views/view_style.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>


namespace morvane {

CSurveyController::CSurveyController(CMorvaneDoc& doc, const Settings& settings, CMorvaneView* view,
                                     CMorvaneList* graph, CStatusFigures& status, QMainWindow* window)
    : QObject(window), m_doc(doc), m_settings(settings), m_view(view), m_graph(graph), m_status(status),
      m_window(window), m_worker(std::make_unique<CSurveyWorker>())
{
    connect(m_worker.get(), &CSurveyWorker::Progressed, this, &CSurveyController::OnProgress);
    connect(m_worker.get(), &CSurveyWorker::NoticeRaised, this, &CSurveyController::OnNotice);
    connect(m_worker.get(), &CSurveyWorker::Finished, this, &CSurveyController::OnFinished);
}

CSurveyController::~CSurveyController()
{
    // The worker aborts and joins its thread before the dialog and the
    // document it reports to go.
    m_worker.reset();
    delete m_progress.data();
    delete m_notice.data();
}

bool CSurveyController::Running() const { return m_worker->Running(); }

CProgressDialog* CSurveyController::ProgressDialog() const { return m_progress.data(); }

void CSurveyController::Abort() { m_worker->Abort(); }

void CSurveyController::AbortForClose()
{
    if (!Running())
        return;
    Abort();
    if (m_progress)
        m_progress->hide();
}

bool CSurveyController::Start(const std::string& target, SortMode sortMode, std::uint32_t simulatedClusterSize)
{
    if (Running()) {
        m_window->statusBar()->showMessage(QStringLiteral("調査中です"), 3000);
        return false;
    }
    if (target.empty())
        return false;

    auto* progress = new CProgressDialog(m_window);
    progress->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(progress, &CProgressDialog::AbortRequested, this, &CSurveyController::Abort);
    m_progress = progress;

    // The tree and the records of the last survey go; the tree then shows the
    // root and the first-level folders as the worker finds them.
    m_view->BeginTreeChange();
    m_doc.ClearRecords();
    m_view->TreeModel()->SetGrowing(true);
    m_view->EndTreeChange();
    m_graph->SetSurveyRunning(true);

    SurveyRequest request;
    request.targetPath = target;
    if (m_settings.noShowFolder)
        request.optionBits |= kOptNoShowFolder;
    if (m_settings.bitOption1 & kBitCompressed)
        request.optionBits |= kOptCompressed;
    if (m_settings.bitOption1 & kBitShowFiles)
        request.optionBits |= kOptShowFiles;
    m_surveyShowFiles = (request.optionBits & kOptShowFiles) != 0;
    request.simulatedClusterSize = simulatedClusterSize;
    m_worker->Start(request, m_doc.displayByCluster, sortMode);
    progress->show();
    emit RunningChanged();
    return true;
}

void CSurveyController::OnProgress(const SurveyBatch& batch)
{
    CTreeModel* model = m_view->TreeModel();
    if (batch.hasRoot && m_doc.records.empty()) {
        m_doc.AppendRecord(batch.rootLabel, 0, -1, kRootLevel, batch.rootImage);
        model->ChildrenAppended(kRootLevel, 0);
    }
    if (!batch.newFolders.empty() && !m_doc.records.empty()) {
        const ItemHandle root = m_doc.records[0].treeItem;
        const int before = static_cast<int>(m_doc.tree.ChildCount(root));
        for (const std::string& name : batch.newFolders)
            m_doc.AppendRecord(name, 1, 0, root, kImageFolder);
        model->ChildrenAppended(root, before);
        if (before == 0)
            m_view->expand(m_view->IndexOf(root));
    }
    if (m_progress && batch.hasFolder) {
        if (!batch.folder.empty())
            m_progress->SetFolder(DisplayText(batch.folder));
        m_progress->SetPercent(batch.percent);
    }
    if (m_progress && batch.sorting)
        m_progress->SetFolder(QStringLiteral("ｿｰﾄ中です"));
}

QMessageBox* CSurveyController::ShowMessage(int icon, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Icon(icon), QStringLiteral("Morvane"), text, QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

void CSurveyController::OnNotice(const QString& text)
{
    // The survey waits for the answer; an abort wakes it as well, and the
    // box then goes when the survey ends.
    QMessageBox* box = ShowMessage(QMessageBox::NoIcon, text);
    m_notice = box;
    connect(box, &QMessageBox::finished, this, [this] { m_worker->AcknowledgeNotice(); });
}

void CSurveyController::OnFinished()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_notice) {
        // Its survey is over: nothing waits for the answer any more.
        m_notice->disconnect(this);
        m_notice->close();
    }
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    CMorvaneDoc result = m_worker->TakeResult();
    m_lastClusterSize = m_worker->Outcome().roundingClusterSize;
    m_lastShowFiles = m_surveyShowFiles;

    const JobEnd end = m_worker->End();
    m_view->BeginTreeChange();
    if (end == JobEnd::Failed) {
        // What a failed survey found is not the whole and may not even be
        // consistent: the tree stays empty and the figures read "not surveyed".
        m_doc.ClearRecords();
        m_doc.totalFiles = -1;
        m_doc.totalFolders = -1;
    } else {
        m_doc.AdoptSurvey(std::move(result));
    }
    m_view->TreeModel()->SetGrowing(false);
    if (!m_doc.records.empty())
        m_haveResult = true;
    // The worker has sorted the result already.
    const ItemHandle root = m_doc.tree.FirstRoot();
    m_doc.tree.Select(root);
    m_view->EndTreeChange();
    m_view->RecolourItems();
    m_view->scrollToTop();
    m_graph->SetSurveyRunning(false);
    m_status.Update(m_doc);
    emit RunningChanged();
    QApplication::restoreOverrideCursor();
    const SurveyOutcome outcome = m_worker->Outcome();
    // The message pane says how the survey ended, and counts the folders
    // left with zero totals because they could not be read (or lie too
    // deep), until the next message.
    QString message;
    if (end == JobEnd::Failed)
        message = QStringLiteral("調査に失敗しました");
    else if (end == JobEnd::Aborted)
        message = QStringLiteral("調査を中断しました");
    if (end != JobEnd::Failed && outcome.notEntered > 0) {
        if (!message.isEmpty())
            message += QStringLiteral("  ");
        message += QStringLiteral("読み込めなかったﾌｫﾙﾀﾞ: %1").arg(outcome.notEntered);
    }
    if (message.isEmpty())
        m_window->statusBar()->clearMessage();
    else
        m_window->statusBar()->showMessage(message);
    if (end == JobEnd::Failed)
        ShowMessage(QMessageBox::Warning, QStringLiteral("調査を最後まで行えませんでした。\n(%1)")
                                              .arg(QString::fromStdString(m_worker->Job().FailureReason())));
    emit SurveyShown();
}

} // namespace morvane
