#pragma once
// The rows of the file list window: one folder's entries with their name,
// extension, size, date and attribute texts, and the window's sort order.
// Names are the raw bytes of the file system. Plain data, no Qt; the window
// shows it through a model.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct FileRow {
    std::string fileName; // the entry's name as stored (name plus extension); ".." for the parent
    std::string name;     // column 0: the name without its extension
    std::string ext;      // column 1: ".txt", or empty
    std::string sizeText; // column 2: grouped digits, or empty
    std::string dateText; // column 3: "YYYY-MM-DD hh:mm:ss" in local time
    std::string attrText; // column 4: "RHSAD" with '-' for what is absent
    std::uint64_t size = 0;       // bytes of a file
    std::uint64_t allocated = 0;  // bytes it occupies (st_blocks)
    std::int64_t mtime = 0;       // seconds since the epoch
    std::uint32_t mode = 0;       // st_mode, links not followed
    std::uint32_t position = 0;   // listing order
    bool folder = false;
    bool parent = false; // the ".." entry (a folder too)
};

enum FileColumn : int { kColName = 0, kColExt = 1, kColSize = 2, kColDate = 3, kColAttr = 4, kColumnCount = 5 };

// Splits a name the way the C library's path splitter does: the extension
// starts at the last dot ("a.b" -> "a", ".b"; ".bashrc" -> "", ".bashrc").
void SplitName(std::string_view fileName, std::string& name, std::string& ext);
// "%d-%02d-%02d %02d:%02d:%02d" of a local time.
std::string DateText(std::int64_t unixTime);
// Read-only (no write permission for us), hidden (leading dot), system (not
// a regular file, folder or link), archive (never), folder.
std::string AttributeText(std::string_view fileName, std::uint32_t mode, std::uint32_t uid, std::uint32_t gid);

// Asks for a folder's size (full path) -> bytes, negative when unknown.
using FolderSizeQuery = std::function<double(const std::string& path)>;

// Lists `folder` (an absolute path): ".." first unless it is "/", then the
// entries in the order the file system returns them. Folder sizes come from
// `folderSize` (empty texts without it). False when the folder cannot be read;
// `rows` is untouched then.
bool ListFolder(const std::string& folder, const FolderSizeQuery& folderSize, std::vector<FileRow>& rows);

// The window's order: folders before files whatever the direction, ".."
// first, then by `column` (0..3; 4 keeps the order) with the name and the
// extension as further keys, all under `direction` (+1 or -1). Names compare
// without ASCII case, sizes as texts: shorter first, then without case.
void SortRows(std::vector<FileRow>& rows, int column, int direction);
// The comparison itself: negative when `a` goes first.
int CompareRows(const FileRow& a, const FileRow& b, int column, int direction);

// text/uri-list of local paths: "file://" + the percent-encoded bytes of
// each path, lines ended by CR LF. Names that are not UTF-8 keep their bytes.
std::string UriListOf(const std::vector<std::string>& paths);
// The local paths of a text/uri-list (file: URIs with no host or
// "localhost"), bytes decoded exactly; comments and other schemes are skipped.
std::vector<std::string> PathsFromUriList(std::string_view data);

} // namespace morvane
