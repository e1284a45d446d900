#include "survey/survey_run.h"

#include "platform/volumes.h"
#include "survey/morvane_doc.h"

namespace morvane {

namespace {

// Stands between the scanner and the document: passes the walk on and tells
// the observer which folder is being entered. Runs on the worker thread.
class ProgressSink : public ScanSink {
public:
    ProgressSink(ScanSink& inner, SurveyObserver& observer, bool showFolders)
        : m_inner(inner), m_observer(observer), m_showFolders(showFolders)
    {
    }

    void AppendEntry(const ScanEntry& entry) override { m_inner.AppendEntry(entry); }
    void AddDirectFiles(std::int32_t index, double bytes, double allocated, std::int32_t files) override
    {
        m_inner.AddDirectFiles(index, bytes, allocated, files);
    }
    void FolderEntered(std::string_view path, int percent) override
    {
        m_inner.FolderEntered(path, percent);
        if (m_showFolders) {
            m_observer.Scanning(path, percent);
        } else if (percent >= 0 && percent != m_lastPercent) {
            // Folder names are not wanted, the bar still moves.
            m_observer.Scanning(std::string_view(), percent);
        }
        m_lastPercent = percent;
    }
    void FolderNotEntered(std::string_view path, int error) override
    {
        m_inner.FolderNotEntered(path, error);
        m_observer.FolderNotEntered(path, error);
    }

private:
    ScanSink& m_inner;
    SurveyObserver& m_observer;
    bool m_showFolders;
    int m_lastPercent = -1;
};


} // namespace

std::string SimulationNotice(std::uint32_t realClusterSize, std::uint32_t simulatedClusterSize)
{
    return std::string("今回の調査はｸﾗｽﾀｻｲｽﾞをｼﾐｭﾚｰﾄしています。") + "本当のサイズ:" + std::to_string(realClusterSize)
        + "ﾊﾞｲﾄ/ｸﾗｽﾀ  " + "ｼﾐｭﾚｰﾄｻｲｽﾞ:" + std::to_string(simulatedClusterSize) + "ﾊﾞｲﾄ/ｸﾗｽﾀ";
}

SurveyOutcome RunSurvey(const SurveyRequest& request, CMorvaneDoc& doc, SurveyObserver& observer,
                        ScanSink* extraSink)
{
    // Record indices are the scanner's discovery order from 0.
    if (!doc.records.empty() || doc.tree.ItemCount() != 0)
        doc.ClearRecords();

    const std::string root = VolumeRootOf(request.targetPath);
    DriveGeometry geometry;
    if (!QueryDriveSpace(root, geometry))
        observer.Notice(kClusterQueryFailedNotice); // carry on with the zeros

    const std::uint32_t clusterSize = geometry.ClusterSize();
    doc.clusterSize = clusterSize;
    doc.volumeCapacity = double(geometry.totalClusters) * clusterSize;
    doc.baseCapacity = doc.volumeCapacity;
    const std::uint64_t usedClusters =
        geometry.totalClusters > geometry.freeClusters ? geometry.totalClusters - geometry.freeClusters : 0;
    doc.usedCapacity = double(usedClusters) * clusterSize;

    const std::uint32_t realCluster = clusterSize < 2 ? 1 : clusterSize;
    const std::uint32_t roundingCluster = request.simulatedClusterSize != 0 ? request.simulatedClusterSize : realCluster;
    if (request.simulatedClusterSize != 0 && request.simulatedClusterSize != realCluster)
        observer.Notice(SimulationNotice(realCluster, request.simulatedClusterSize));

    const bool volumeRoot = IsVolumeRoot(request.targetPath);
    ScanOptions options;
    options.realClusterSize = realCluster;
    options.roundingClusterSize = roundingCluster;
    // The percentage of the volume's used space only means something when the
    // whole volume is surveyed.
    if (volumeRoot) {
        options.totalClusters = geometry.totalClusters;
        options.freeClusters = geometry.freeClusters;
    }
    options.countCompressed = (request.optionBits & kOptCompressed) != 0;
    options.showFiles = (request.optionBits & kOptShowFiles) != 0;
    options.rootImage = volumeRoot ? ImageForDriveType(GetDriveType(request.targetPath)) : kImageFolder;
    options.abortFlag = request.abortFlag;

    DocumentSink documentSink(doc);
    TeeSink tee(documentSink, extraSink ? *extraSink : documentSink);
    ScanSink& target = extraSink ? static_cast<ScanSink&>(tee) : static_cast<ScanSink&>(documentSink);
    ProgressSink progress(target, observer, (request.optionBits & kOptNoShowFolder) == 0);

    const ScanCounters counters = ScanFolder(request.targetPath, request.targetPath, options, progress);

    doc.totalFiles = counters.files;
    doc.totalFolders = counters.folders;

    // The root opens when it has something to show.
    const ItemHandle rootItem = doc.tree.FirstRoot();
    if (rootItem && doc.tree.HasChildren(rootItem))
        doc.tree.SetExpanded(rootItem, true);

    SurveyOutcome outcome;
    outcome.roundingClusterSize = roundingCluster;
    outcome.aborted = request.abortFlag && request.abortFlag->load() != 0;
    outcome.notEntered = counters.notEntered;
    outcome.failure = counters.failure;
    return outcome;
}

} // namespace morvane
