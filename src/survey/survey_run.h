#pragma once
// One survey, as the worker thread runs it: query the volume, tell the user
// when the cluster size is unknown or simulated, scan, write the figures.
#include "survey/scanner.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace morvane {

class CMorvaneDoc;

enum SurveyOptionBits : unsigned {
    kOptNoShowFolder = 1, // do not report the folder being scanned
    kOptCompressed = 2,   // count the bytes each file occupies on disk
    kOptShowFiles = 4,    // every file is an entry
};

struct SurveyRequest {
    std::string targetPath;                 // absolute, normalised, no trailing '/'
    const std::atomic<int>* abortFlag = nullptr;
    unsigned optionBits = 0;
    std::uint32_t simulatedClusterSize = 0; // 0: the volume's own
};

// What the run tells its owner. Called on the worker thread.
class SurveyObserver {
public:
    virtual ~SurveyObserver() = default;
    // A notice the user must acknowledge before the scan goes on.
    virtual void Notice(const std::string& text) = 0;
    // The folder being entered and the progress percentage (-1: no bar; the
    // bar is used only when a whole volume is surveyed). With kOptNoShowFolder
    // the path is empty and the call comes only when the percentage moves.
    virtual void Scanning(std::string_view path, int percent) { (void)path; (void)percent; }
    // A folder keeps zero totals because it could not be read (`error`, an
    // errno) or lies too deep (kTooDeep).
    virtual void FolderNotEntered(std::string_view path, int error) { (void)path; (void)error; }
};

inline constexpr const char* kClusterQueryFailedNotice =
    "クラスタサイズの取得ができませんでした。クラスタサイズを考慮した計算は正確ではありません。";
// "今回の調査はｸﾗｽﾀｻｲｽﾞをｼﾐｭﾚｰﾄしています。本当のサイズ:4096ﾊﾞｲﾄ/ｸﾗｽﾀ  ｼﾐｭﾚｰﾄｻｲｽﾞ:8192ﾊﾞｲﾄ/ｸﾗｽﾀ"
std::string SimulationNotice(std::uint32_t realClusterSize, std::uint32_t simulatedClusterSize);

struct SurveyOutcome {
    std::uint32_t roundingClusterSize = 1; // the cluster size slot
    bool aborted = false;
    std::int32_t notEntered = 0; // folders that kept zero totals unread
    // errno when the walk stopped for want of descriptors or memory; the
    // result is then incomplete and should not be used. 0 otherwise.
    int failure = 0;
};

// Runs one survey into `doc` (which should be empty). `extraSink`, when given,
// sees the walk as well.
SurveyOutcome RunSurvey(const SurveyRequest& request, CMorvaneDoc& doc, SurveyObserver& observer,
                        ScanSink* extraSink = nullptr);

} // namespace morvane
