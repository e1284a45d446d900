#pragma once
// Where a backup puts things: the one mapping from a source path to its place
// below the destination, shared by the survey (to find files that would be
// overwritten) and the copy run (which produces exactly that layout).
//
//  full source paths | candidate        | files land in
//  off               | /data/photos     | DEST/photos/...
//  off               | /                | DEST/... (the root's entries)
//  off               | /data/f.txt      | DEST/f.txt
//  on                | /data/photos     | DEST/data/photos/...
//  on                | /                | DEST/...
//  on                | /data/f.txt      | DEST/data/f.txt
#include "common/path_utils.h"
#include "platform/file_ops.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The drive part of a path ("C:" in Windows syntax; always empty in Posix).
std::string_view DrivePart(std::string_view path, PathSyntax syntax);
// From after the drive up to and including the last separator ("/data/" for
// "/data/photos", "\\data\\" for "C:\\data\\photos").
std::string_view DirectoryPart(std::string_view path, PathSyntax syntax);

// The place of `file` (the candidate itself or a path below it) at the
// destination `dest` when `candidate` is copied there.
std::string BackupTargetPath(std::string_view dest, std::string_view candidate, std::string_view file,
                             bool fullSourcePaths, PathSyntax syntax = PathSyntax::Posix);

// One copy of the run: `sources` copied (recursively, by name) into the folder
// `target`, which is created with its parents first when missing.
struct BackupCopyStep {
    std::vector<std::string> sources;
    std::string target;
    // Per source, the candidate it comes from (the root "/" for its entries):
    // the copy does not go into folders on other mounts below it, which the
    // survey did not enter either.
    std::vector<std::string> mountRoots;
};

// The file operation's items of one step: each source into the step's
// target by its name, with its mount root.
std::vector<FileOpItem> BackupCopyItems(const BackupCopyStep& step);

// The copies that carry out a backup of `candidates` (in list order, the
// cancelled ones already left out) into `dest`. The root "/" stands for its
// entries, listed from the file system when the plan is made.
std::vector<BackupCopyStep> PlanBackupCopy(const std::vector<std::string>& candidates, const std::string& dest,
                                           bool fullSourcePaths);

// Refused before a copy: the destination is one of the candidates, lies inside
// one, or holds one (the copy would copy into itself). Compares the texts and
// the paths with their symbolic links resolved. Returns the first candidate
// that overlaps, or empty.
std::string FindDestinationOverlap(const std::vector<std::string>& candidates, const std::string& dest);
inline constexpr const char* kDestinationOverlapMessage =
    "ﾊﾞｯｸｱｯﾌﾟ先が候補と同じﾃﾞｨﾚｸﾄﾘか親子関係にあるため、ｺﾋﾟｰできません。";

} // namespace morvane
