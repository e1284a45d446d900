// The main window's side of the file list window: opening it (or the
// external file manager), answering its notifications and correcting the
// survey tree after a delete.
#include "filelist/file_detail_dialog.h"
#include "frame/main_frame.h"
#include "frame/status_figures.h"
#include "frame/survey_controller.h"
#include "services/desktop_services.h"
#include "views/morvane_list.h"
#include "views/morvane_view.h"
#include "views/tree_model.h"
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
    if (!folder || m_doc.FindRecordByItem(0, folder) < 0)
        return;
    CTreeModel* model = m_view->TreeModel();
    // Where the survey counted the folder's own files when they are not items
    // of their own: its "Files" summary entry, or the folder itself when it
    // has no subfolders (then it has no summary entry either).
    ItemHandle ownFiles;
    if (!m_survey->LastShowFiles()) {
        ownFiles = m_doc.FindChild(folder, kFilesEntryName, true);
        bool subfolders = false;
        for (std::size_t k = 0, n = m_doc.tree.ChildCount(folder); k < n && !subfolders; ++k)
            subfolders = !IsFileImage(m_doc.tree.Image(m_doc.tree.Child(folder, k)));
        if (!ownFiles && !subfolders)
            ownFiles = folder;
    }
    // Deleted subfolders leave with their subtrees and what they held.
    for (const std::string& name : dialog->DeletedFolders())
        model->RemoveItem(m_doc.FindChild(folder, name, false));
    if (m_survey->LastShowFiles()) {
        for (const std::string& name : dialog->DeletedFiles())
            model->RemoveItem(m_doc.FindChild(folder, name, true));
    } else if (ownFiles) {
        m_doc.ReduceItem(ownFiles, dialog->DeletedBytes(), dialog->DeletedBytesInClusters(),
                         static_cast<std::int32_t>(dialog->DeletedFiles().size()));
        // An emptied summary entry goes; the folder itself stays.
        const std::int32_t rec = m_doc.FindRecordByItem(0, ownFiles);
        if (!(ownFiles == folder) && rec >= 0 && m_doc.records[rec].totalBytes == 0
            && m_doc.records[rec].allocatedBytes == 0)
            model->RemoveItem(ownFiles);
    }
    Sort(m_sortMode);
    m_view->RecolourItems();
    m_status->Update(m_doc);
    m_graph->update();
}

} // namespace morvane
