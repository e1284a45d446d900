#pragma once
// Folder look-ups of the interface: the current folder, a folder's
// subfolders, whether a folder can be opened. Paths are the file system's
// bytes. Every function may be called from any thread.
#include <string>
#include <vector>

namespace morvane {

// The process's current folder as an absolute path. Empty when it cannot be
// told (the folder was deleted, a folder above it cannot be searched);
// `error`, when given, then receives the errno.
std::string CurrentFolder(int* error = nullptr);

// The names of the subfolders of `folder`, in the order the file system
// gives them; a symbolic link is not a folder here, as in the survey. False
// when the folder cannot be opened or read to its end (`names` then holds
// what was read); `error`, when given, receives the errno.
bool ReadSubfolderNames(const std::string& folder, std::vector<std::string>& names, int* error = nullptr);

// True when `path` is a folder this process can open for reading (a link to
// one included).
bool CanOpenFolder(const std::string& path);

} // namespace morvane
