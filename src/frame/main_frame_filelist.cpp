// The main window's side of the file list window: opening it (or the
// external file manager), answering its notifications and correcting the
// survey tree after a delete.
#include "filelist/file_detail_dialog.h"
#include "frame/main_frame.h"
#include "frame/status_figures.h"
#include "frame/survey_controller.h"
#include "services/desktop_services.h"
#include "survey/delete_correction.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/view_style.h"

#include <QMessageBox>

namespace morvane {

std::string CMainFrame::FileDetailsPath() const
{
    ItemHandle item = m_view->SelectedItem();
    if (!item || SurveyRunning())
        return {};
    if (IsFileImage(m_doc.tree.Image(item)))
        item = m_doc.tree.Parent(item);
    return item ? m_view->ItemPath(item) : std::string();
}

void CMainFrame::CmdFileDetails()
{
    const std::string path = FileDetailsPath();
    if (path.empty())
        return;
    if (!m_settings.extFiler.empty()) {
        // The setting split as a shell would, the folder as one more argument.
        QString message;
        if (!StartProgramOnPath(m_settings.extFiler, path, &message))
            QMessageBox::warning(this, QStringLiteral("お知らせ"), message);
        return;
    }
    CFileDetailDialog dialog(this);
    dialog.SetStartFolder(path);
    dialog.SetClusterSize(m_survey->LastClusterSize());
    dialog.SetWindowRect(m_fileListRect);
    dialog.SetOwnerNotifier([this](int code, CFileListCtrl* list) { return OnFileListNotify(code, list); });
    connect(&dialog, &CFileDetailDialog::FilesDeleted, this, &CMainFrame::OnFilesDeleted);
    if (m_fileDetailRunner)
        m_fileDetailRunner(dialog);
    else
        dialog.exec();
    m_fileListRect = dialog.WindowRect();
}

long CMainFrame::OnFileListNotify(int code, CFileListCtrl* list)
{
    if (SurveyRunning())
        return 0;
    if (code == kNotifyListed) {
        // The tree follows the folder the list shows.
        const ItemHandle item = m_view->FindItemByPath(list->CurrentFolder());
        if (item) {
            m_view->SelectItem(item);
            m_view->expand(m_view->IndexOf(item));
        }
        return 0;
    }
    if (code == kNotifyFolderSize) {
        const ItemHandle item = m_view->FindItemByPath(list->QueriedFolder());
        const std::int32_t record = item ? m_doc.FindRecordByItem(0, item) : -1;
        if (record < 0)
            return 0;
        list->SetQueriedSize(m_doc.ShownSize(m_doc.records[record]));
        return 1;
    }
    return 0;
}

void CMainFrame::OnFilesDeleted(CFileDetailDialog* dialog)
{
    if (SurveyRunning() || !dialog)
        return;
    const ItemHandle folder = m_view->FindItemByPath(dialog->List()->CurrentFolder());
    if (!folder)
        return;
    DeletedEntries deleted{dialog->DeletedFolders(), dialog->DeletedFiles(), dialog->DeletedBytes(),
                           dialog->DeletedBytesInClusters()};
    const DeleteCorrection correction = CorrectAfterDelete(m_doc, folder, deleted, m_survey->LastShowFiles());
    if (!correction.found)
        return;
    if (!correction.removed.empty()) {
        m_view->BeginTreeChange();
        for (ItemHandle item : correction.removed)
            m_doc.tree.DeleteItem(item);
        m_view->EndTreeChange();
    }
    Sort(m_sortMode);
    m_view->RecolourItems();
    m_status->Update(m_doc);
    m_graph->update();
}

} // namespace morvane
