#pragma once
// "Survey with Morvane" in the context menus of the desktop's file managers:
// the files that put it there, below the user's data folder
// ($XDG_DATA_HOME, default ~/.local/share), and their removal.
//
// For folders: an application entry that offers Morvane in "Open with"
// (never as the default program for folders: no MimeType list that the
// fallback search of xdg-mime matches, no mimeapps.list, no cache), a Dolphin
// service menu, a Nautilus script and a Nemo action. For drives (mount
// points): a Nemo action shown only on mount points; the other file managers
// cannot tell a mount point from a folder in their menus.
//
// Every file carries a marker line; removal deletes only files with it, and
// the folders that Morvane itself made for them once they are empty. Files
// are replaced whole (temporary file + rename). Plain C++, no Qt.
#include "platform/program_paths.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

enum class EntryTarget { Folder, Drive };

struct EntryOutcome {
    std::vector<std::string> files;    // written, or removed
    std::vector<std::string> failures; // "path: reason", one per file that failed
    bool Ok() const { return failures.empty(); }
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty
// when neither is known.
std::string FileManagerDataHome();

// Writes (or rewrites, with the new title) the entries of `target` that run
// `executable` (LauncherPath() for Morvane itself) with the clicked folder as
// its one argument after "--".
EntryOutcome WriteFileManagerEntries(EntryTarget target, const std::string& title, const std::string& executable,
                                     const std::string& dataHome);
// Deletes the entries of `target`; nothing there is no failure.
EntryOutcome RemoveFileManagerEntries(EntryTarget target, const std::string& dataHome);

// One argument of a desktop entry's Exec key as it is stored in the file:
// quoted by the Exec rules, '%' doubled, then escaped for the key file.
std::string DesktopExecArgument(std::string_view argument);
// One word for a POSIX shell: single quotes, byte-exact.
std::string ShellQuoted(std::string_view word);
// The local path of a "file:" URI ("file:///a%20b", "file://localhost/a");
// nothing for anything else, another host, or an escape that is not one.
std::optional<std::string> LocalPathFromFileUri(std::string_view uri);

} // namespace morvane
