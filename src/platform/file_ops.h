#pragma once
// Recursive copy and move of files and folders, shared by the file list's
// drop and the backup copy.
//
// Keeps modification and access times, permission bits (set-id bits too),
// ownership when running as root, and symbolic links as links. Data goes
// through copy_file_range (reflinks where the file system offers them), then
// sendfile, then read/write; holes of sparse files stay holes.
//
// Safety: a file that exists at the target is replaced only after the
// overwrite question says so, and then only by a complete new copy (written
// under a temporary name in the same folder and renamed over it). An item is
// never copied onto itself, and a folder never into itself or one of its own
// subfolders (refused before anything is written). A move deletes a source
// only after its copy is complete.
//
// Threads: RunFileOperation runs on the caller's thread (a worker, for the
// interface) and calls the callbacks there; `cancel` may be set from any
// thread and is looked at between files, between chunks of a file (sized to
// take a few tens of milliseconds each) and while a large folder is listed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

enum class FileOpMode { Copy, Move };

// The answer to "the target exists: replace it?".
enum class OverwriteChoice { Replace, Skip, ReplaceAll, SkipAll, Cancel };

struct OverwriteQuestion {
    std::string source;
    std::string target;
    bool sourceIsFolder = false;
    bool targetIsFolder = false;
};

// One thing to copy: `source` becomes `target` (the full new path).
struct FileOpItem {
    FileOpItem() = default;
    FileOpItem(std::string from, std::string to, std::string mountRootOf = {})
        : source(std::move(from)), target(std::move(to)), mountRoot(std::move(mountRootOf))
    {
    }
    std::string source;
    std::string target;
    // When set (a folder at or above `source`): a copy does not go into the
    // folders below it that lie on another mount (another file system or a
    // bind mount, told as the survey tells them); each is made at the target
    // as an empty folder, as the survey, which stops there too, counted it.
    std::string mountRoot;
};

struct FileOpProgress {
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;   // regular files' lengths, measured before the run
    std::uint64_t entriesDone = 0;
    std::uint64_t entriesTotal = 0; // files, links and folders
    std::string current;            // path being copied
};

enum class FileOpErrorKind {
    System,        // a system call failed; `code` is errno
    OntoItself,    // source and target are the same file or folder
    IntoItself,    // a folder into itself or one of its subfolders
    TypeClash,     // a folder would replace a file or the other way round
    NoOverwriteAnswer, // the target exists and nobody was asked
};

struct FileOpError {
    std::string path; // the path the failure concerns (source or target)
    FileOpErrorKind kind = FileOpErrorKind::System;
    int code = 0;     // errno for System
};

struct FileOpOptions {
    FileOpMode mode = FileOpMode::Copy;
    // Asked once per existing target (files and links; folders are merged).
    // Empty: an existing target is an error and stays as it is.
    std::function<OverwriteChoice(const OverwriteQuestion&)> askOverwrite;
    // Called after every entry and every few MiB of a large file.
    std::function<void(const FileOpProgress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct FileOpResult {
    // True only when everything asked was done: no error, no cancel. Targets
    // the user chose to skip count as done.
    bool ok = false;
    bool cancelled = false;
    std::vector<FileOpError> errors;
    std::uint64_t filesDone = 0;   // files and links written (or moved)
    std::uint64_t foldersDone = 0; // folders made or merged
    std::uint64_t bytesDone = 0;   // held by the files written complete (not a removed part)
    std::uint64_t skipped = 0;     // targets left as they were on the user's word
};

// Items for "copy these paths into that folder": each source goes to
// folder/<its last component>.
std::vector<FileOpItem> ItemsInto(const std::vector<std::string>& sources, std::string_view folder);

// Copies or moves the items in order. An empty list succeeds at once.
FileOpResult RunFileOperation(const std::vector<FileOpItem>& items, const FileOpOptions& options);

// Plain words for an error, for messages ("<path>: <words>").
std::string DescribeFileOpError(const FileOpError& error);

} // namespace morvane
