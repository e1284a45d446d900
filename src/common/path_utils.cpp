#include "common/path_utils.h"

#include "common/ascii_case.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace morvane {

namespace {

char SeparatorOf(PathSyntax syntax) { return syntax == PathSyntax::Windows ? '\\' : '/'; }

// Bytes taken by the character that starts at `pos`. In Windows syntax a lead
// byte takes its trail byte with it; a lead byte as the very last byte is one
// character of its own (the walk never reads past the end).
std::size_t CharLength(std::string_view text, std::size_t pos, PathSyntax syntax)
{
    if (syntax == PathSyntax::Windows && IsSjisLeadByte(static_cast<unsigned char>(text[pos]))
        && pos + 1 < text.size())
        return 2;
    return 1;
}

bool StartsWithDoubleBackslash(std::string_view path)
{
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// A UNC root: two backslashes, then at most one more backslash (\\server, \\server\share).
bool IsUncRoot(std::string_view s)
{
    if (!StartsWithDoubleBackslash(s))
        return false;
    const std::string_view rest = s.substr(2);
    return FindLastChar(rest, '\\', PathSyntax::Windows)
        == FindFirstChar(rest, '\\', PathSyntax::Windows);
}

// Posix: the path less any trailing '/', except that a root stays "/".
std::string_view TrimPosixTrailing(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Windows: the path less one trailing backslash (a trail byte 0x5C is kept).
std::string_view TrimWindowsTrailing(std::string_view path)
{
    if (EndsWithBackslash(path, PathSyntax::Windows))
        path.remove_suffix(1);
    return path;
}

bool StatIsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool IsSjisLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool EndsWithBackslash(std::string_view text, PathSyntax syntax)
{
    const char sep = SeparatorOf(syntax);
    for (std::size_t i = 0; i < text.size();) {
        if (i == text.size() - 1)
            return text[i] == sep;
        i += CharLength(text, i, syntax);
    }
    return false;
}

long FindFirstChar(std::string_view text, char ch, PathSyntax syntax)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i, syntax);
        if (len == 1 && text[i] == ch)
            return static_cast<long>(i);
        i += len;
    }
    return -1;
}

long FindLastChar(std::string_view text, char ch, PathSyntax syntax)
{
    long found = -1;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i, syntax);
        if (len == 1 && text[i] == ch)
            found = static_cast<long>(i);
        i += len;
    }
    return found;
}

std::string PathLastComponent(std::string_view path, PathSyntax syntax)
{
    if (syntax == PathSyntax::Posix) {
        const std::string_view s = TrimPosixTrailing(path);
        if (s == "/")
            return "/";
        const auto slash = s.rfind('/');
        return std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
    }
    const std::string_view s = TrimWindowsTrailing(path);
    if (s.size() >= 2 && StartsWithDoubleBackslash(path) && IsUncRoot(s))
        return std::string(s);
    const long b = FindLastChar(s, '\\', syntax);
    const long c = FindLastChar(s, ':', syntax);
    if (b > c)
        return std::string(s.substr(static_cast<std::size_t>(b) + 1));
    return std::string(s);
}

std::string PathParent(std::string_view path, PathSyntax syntax)
{
    if (syntax == PathSyntax::Posix) {
        const std::string_view s = TrimPosixTrailing(path);
        const auto slash = s.rfind('/');
        if (slash == std::string_view::npos)
            return std::string(s); // a single name is its own parent
        if (slash == 0)
            return "/";
        return std::string(TrimPosixTrailing(s.substr(0, slash)));
    }
    std::string_view s = TrimWindowsTrailing(path);
    const std::string last = PathLastComponent(path, syntax);
    if (last != s) {
        s.remove_suffix(last.size());
        s = TrimWindowsTrailing(s);
    }
    return std::string(s);
}

std::string PathFolderPart(std::string_view path, PathSyntax syntax)
{
    if (syntax == PathSyntax::Posix) {
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return std::string(path);
        if (slash == 0)
            return "/";
        return std::string(path.substr(0, slash));
    }
    if (IsUncRoot(path))
        return std::string(path);
    const long b = FindLastChar(path, '\\', syntax);
    if (b < 0)
        return std::string(path);
    return std::string(path.substr(0, static_cast<std::size_t>(b)));
}

std::string PathExtension(std::string_view path, PathSyntax syntax)
{
    const long d = FindLastChar(path, '.', syntax);
    const long b = FindLastChar(path, SeparatorOf(syntax), syntax);
    if (d >= 0 && d > b)
        return std::string(path.substr(static_cast<std::size_t>(d) + 1));
    return {};
}

std::string PathJoin(std::string_view base, std::string_view tail, PathSyntax syntax)
{
    if (base.empty())
        return std::string(tail);
    std::string result(base);
    if (tail.empty())
        return result;
    const char sep = SeparatorOf(syntax);
    if (EndsWithBackslash(base, syntax)) {
        if (tail.front() == sep)
            tail.remove_prefix(1);
    } else if (tail.front() != sep) {
        result += sep;
    }
    result += tail;
    return result;
}

bool CreateFolderPath(const std::string& path,
                      const std::function<bool(const std::string&)>& isFolder)
{
    if (!isFolder)
        return false;
    if (path.empty())
        return false;
    if (isFolder(path))
        return true;
    // A trailing '/' names the same folder; without this the folder would
    // count as its own parent and its creation would report a failure.
    const std::string folder(TrimPosixTrailing(path));
    if (folder == "/")
        return false;
    if (folder != path && isFolder(folder))
        return true;
    const std::string parent = PathParent(folder);
    if (parent != folder && !isFolder(parent) && !CreateFolderPath(parent, isFolder))
        return false;
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // Someone else made it meanwhile: the folder exists, which is what was asked.
    return errno == EEXIST && isFolder(folder);
}

bool FileExists(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    // A link counts by what it points to; a dangling link is an existing entry.
    return !StatIsFolder(path);
}

bool FolderExists(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    return StatIsFolder(std::string(TrimPosixTrailing(path)));
}

std::string LongPathForm(std::string_view path, bool foldersOnly)
{
    std::string_view s = path;
    if (s.empty())
        return {};
    if (s.back() == '"')
        s.remove_suffix(1);
    if (s.size() > 1 && s.back() == '/')
        s.remove_suffix(1);
    // Linux keeps one name per entry, in the case it was created with: the
    // path is already its long form. Only a trailing file is left out.
    const std::string result(s);
    if (!foldersOnly || result.find('/') == std::string::npos)
        return result;
    struct stat st;
    if (::stat(result.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return PathParent(result);
    return result;
}

std::string NormalisePath(std::string_view path, std::string_view cwd)
{
    std::vector<std::string_view> parts;
    auto add = [&parts](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            auto end = text.find('/', start);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view part = text.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
    };
    if (path.empty() || path.front() != '/')
        add(cwd);
    add(path);
    if (parts.empty())
        return "/";
    std::string result;
    for (const auto& part : parts) {
        result += '/';
        result += part;
    }
    return result;
}

std::string PathUpper(std::string_view text, PathSyntax syntax)
{
    std::string result(text);
    for (std::size_t i = 0; i < result.size();) {
        const std::size_t len = CharLength(text, i, syntax);
        if (len == 1)
            result[i] = AsciiUpper(result[i]);
        i += len;
    }
    return result;
}

bool GetOwnFileVersion(unsigned& ms, unsigned& ls)
{
    ms = (static_cast<unsigned>(MORVANE_VERSION_MAJOR) << 16)
        | static_cast<unsigned>(MORVANE_VERSION_MINOR);
    ls = static_cast<unsigned>(MORVANE_VERSION_PATCH) << 16;
    return true;
}

} // namespace morvane
