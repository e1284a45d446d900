#pragma once
// Command numbers of the main window. The program's own commands start at
// 32771; the 57xxx and 59xxx numbers are the standard ones of the file, exit,
// help and bar commands.
namespace morvane::cmd {

inline constexpr int kCopyReport = 32774;     // ｸﾘｯﾌﾟﾎﾞｰﾄﾞににｺﾋﾟｰ(&C)
inline constexpr int kClusterMode = 32775;    // ｸﾗｽﾀを考慮する(&C)
inline constexpr int kExpandAll = 32787;      // 全ﾌｫﾙﾀﾞを展開する(&O)
inline constexpr int kCollapseAll = 32788;    // ﾌｫﾙﾀﾞをたたむ(&F)
inline constexpr int kSortByName = 32789;     // 名前順(&N)
inline constexpr int kSortBySize = 32790;     // ｻｲｽﾞ順(&O)
inline constexpr int kOptions = 32792;        // ｵﾌﾟｼｮﾝ(&O)
inline constexpr int kDriveInfo = 32793;      // ﾄﾞﾗｲﾌﾞ情報(&D)
inline constexpr int kExportCsv = 32794;      // 名前を付けて保存(CSV形式)(&C)
inline constexpr int kClusterSimulation = 32795; // ｸﾗｽﾀｻｲｽﾞを変えてｼﾐｭﾚｰﾄ
inline constexpr int kShowFileCount = 32796;  // ﾌｧｲﾙ数を表示
inline constexpr int kExplorerEntry = 32798;  // ｴｸｽﾌﾟﾛｰﾗ(&E)
inline constexpr int kUnitByte = 32802;       // 1Byte; 32803..32806 the other four units
inline constexpr int kUnitLast = 32806;
inline constexpr int kFileDetails = 32810;    // ﾌｧｲﾙ詳細(&F)
inline constexpr int kNetworkEntry = 32812;   // ﾈｯﾄﾜｰｸﾄﾞﾗｲﾌﾞの直接指定(&N)
inline constexpr int kCopyName = 32813;       // ﾊﾟｽ名をｺﾋﾟｰ(&D)
inline constexpr int kCopyFullPath = 32814;   // ﾌﾙﾊﾟｽ名をｺﾋﾟｰ(&P)
inline constexpr int kBackupCandidate = 32817; // ﾊﾞｯｸｱｯﾌﾟ候補(&B)
inline constexpr int kBackupSimulation = 32818; // ﾊﾞｯｸｱｯﾌﾟｼﾐｭﾚｰｼｮﾝ(&B)
inline constexpr int kOpenInFileManager = 32825; // ｴｸｽﾌﾟﾛｰﾗで開く (tree context menu)
inline constexpr int kShowAllFiles = 32827;   // 全ﾌｧｲﾙをﾂﾘｰに表示
inline constexpr int kFileSave = 57603;       // Ctrl+S
inline constexpr int kFileSaveAs = 57604;     // 名前を付けて保存(&A)...
inline constexpr int kAbout = 57664;          // ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)...
inline constexpr int kExit = 57665;           // Morvaneの終了(&X)
inline constexpr int kHelp = 57670;           // ヘルプ(&H)
inline constexpr int kToolBar = 59392;        // ﾂｰﾙ ﾊﾞｰ(&T)
inline constexpr int kStatusBar = 59393;      // ｽﾃｰﾀｽ ﾊﾞｰ(&S)

// The folder tree's context menu, in order; 0 is a separator.
inline constexpr int kTreeContextMenu[] = {kFileDetails, kOpenInFileManager, 0, kCopyName, kCopyFullPath, 0,
                                           kBackupCandidate};

// The seven commands that stay grey until the first survey that finds folders.
inline constexpr int kNeedResult[] = {kFileSaveAs, kExportCsv, kCollapseAll, kExpandAll,
                                      kCopyReport, kSortByName, kSortBySize};

} // namespace morvane::cmd
