#pragma once
// Path and text utilities shared by every layer.
//
// Two syntaxes, chosen by a value:
//  - Posix: the one used at run time. Separator '/', root "/", no drive letters;
//    UTF-8 as a rule but any byte string is kept as it is (no byte of a UTF-8
//    multi-byte character is ever '/').
//  - Windows: separator '\\', drive form "C:\\dir", UNC form "\\\\server\\share",
//    narrow text in code page 932, where a lead byte (0x81-0x9F, 0xE0-0xFC)
//    takes the next byte with it and a trail byte 0x5C is never a separator.
//
// All functions are pure and thread-safe; failures are false or an empty string.
#include <functional>
#include <string>
#include <string_view>

namespace morvane {

enum class PathSyntax { Posix, Windows };

// True when `byte` starts a two-byte character in code page 932.
bool IsSjisLeadByte(unsigned char byte);

// True when the last character (not a trail byte) is the syntax's separator.
bool EndsWithBackslash(std::string_view text, PathSyntax syntax = PathSyntax::Posix);

// Byte position of the first / last character `ch` (never a trail byte); -1 when absent.
long FindFirstChar(std::string_view text, char ch, PathSyntax syntax = PathSyntax::Posix);
long FindLastChar(std::string_view text, char ch, PathSyntax syntax = PathSyntax::Posix);

// The last component; a root ("/", "C:", "C:\\", "\\\\server\\share") is its own.
std::string PathLastComponent(std::string_view path, PathSyntax syntax = PathSyntax::Posix);
// The path less its last component; a root is its own parent ("/" for "/a").
std::string PathParent(std::string_view path, PathSyntax syntax = PathSyntax::Posix);
// The path up to (not including) its last separator.
std::string PathFolderPart(std::string_view path, PathSyntax syntax = PathSyntax::Posix);
// The text after the last dot of the last component, or empty.
std::string PathExtension(std::string_view path, PathSyntax syntax = PathSyntax::Posix);
// base and tail with exactly one separator between them ("/" + "a" is "/a").
std::string PathJoin(std::string_view base, std::string_view tail,
                     PathSyntax syntax = PathSyntax::Posix);

// Creates `path` and any missing parents. `isFolder` is the folder test the
// caller trusts; without one the result is false.
bool CreateFolderPath(const std::string& path,
                      const std::function<bool(const std::string&)>& isFolder);
// Run-time (Posix) look-ups. Relative paths are never looked up.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The path rewritten component by component as the file system has it: with
// foldersOnly a trailing file component is left out. Drops one trailing double
// quote and one trailing separator first.
std::string LongPathForm(std::string_view path, bool foldersOnly);

// Absolute, normalised form of a command-line path: relative to `cwd`, no ".",
// "..", doubled or trailing '/', except "/" itself. Symbolic links are not
// resolved here (the caller follows a link given as the survey root).
std::string NormalisePath(std::string_view path, std::string_view cwd);

// Upper-casing for case-insensitive path comparison: ASCII letters in Posix
// syntax (names are UTF-8), ASCII letters outside double-byte characters in
// Windows syntax.
std::string PathUpper(std::string_view text, PathSyntax syntax = PathSyntax::Posix);

// Version compiled into the program: ms = major << 16 | minor, ls = patch << 16.
bool GetOwnFileVersion(unsigned& ms, unsigned& ls);

} // namespace morvane
