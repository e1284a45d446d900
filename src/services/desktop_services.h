#pragma once
// The desktop's services for the windows: opening a file or folder with the
// program the desktop chooses, starting a program of the user's choice on a
// path, and the clipboard. Interface thread only.
#include <QString>
#include <string>

namespace morvane {

// Opens `path` (bytes, as the file system has them) with the desktop's
// default program for it (xdg-open and friends, through QDesktopServices).
// False when nothing could be started for it.
bool OpenPath(const std::string& path);

// Starts the program `commandLine` names (split like a shell's words, so a
// program path with blanks is quoted) with `path` as its last argument,
// detached. On failure returns false and sets `message` to a sentence for
// the user.
bool StartProgramOnPath(const std::string& commandLine, const std::string& path, QString* message = nullptr);

// Puts `text` on the clipboard as plain text.
void CopyToClipboard(const QString& text);

} // namespace morvane
