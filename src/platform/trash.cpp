#include "platform/trash.h"

#include "common/path_utils.h"
#include "platform/volumes.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

std::string DefaultHomeTrash()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return PathJoin(data, "Trash");
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return PathJoin(PathJoin(home, ".local/share"), "Trash");
}

// Makes `path` and its parents (mode 0700 for what is new).
bool MakeFolders(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = PathParent(path);
    if (parent != path && !MakeFolders(parent))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A trash folder of ours: a real folder (no link) owned by us, with files/
// and info/ in it.
bool UsableTrash(const std::string& trash, bool create)
{
    struct stat st;
    if (::lstat(trash.c_str(), &st) != 0) {
        if (!create || errno != ENOENT || ::mkdir(trash.c_str(), 0700) != 0)
            return false;
        if (::lstat(trash.c_str(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    for (const char* sub : {"files", "info"}) {
        const std::string p = PathJoin(trash, sub);
        if (::lstat(p.c_str(), &st) != 0 && (::mkdir(p.c_str(), 0700) != 0 || ::lstat(p.c_str(), &st) != 0))
            return false;
        if (!S_ISDIR(st.st_mode) || ::access(p.c_str(), W_OK) != 0)
            return false;
    }
    return true;
}

} // namespace

CTrash::CTrash(std::string homeTrash) : m_home(homeTrash.empty() ? DefaultHomeTrash() : std::move(homeTrash))
{
}

std::string CTrash::EncodePath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string CTrash::InfoText(std::string_view encodedPath, std::int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    struct tm local {};
    ::localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text.append(encodedPath);
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::string CTrash::VolumeTrash(const std::string& top, int& error)
{
    const std::string uid = std::to_string(::geteuid());
    // $topdir/.Trash shared by all users: only when it is a real folder with
    // the sticky bit, so that nobody can take another's trash away.
    const std::string shared = PathJoin(top, ".Trash");
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = PathJoin(shared, uid);
        if (UsableTrash(mine, true))
            return mine;
    }
    const std::string own = PathJoin(top, ".Trash-" + uid);
    if (UsableTrash(own, true))
        return own;
    error = errno ? errno : EACCES;
    return {};
}

std::string CTrash::TrashFor(dev_t dev, const std::string& path, std::string& relativeTo, int& error)
{
    auto it = m_known.find(dev);
    if (it == m_known.end()) {
        Known known;
        struct stat st;
        // The home trash serves the volume it lives on. It is made on first
        // use (with $XDG_DATA_HOME when that is missing).
        const std::string homeParent = m_home.empty() ? std::string() : PathParent(m_home);
        const bool homeHere = !m_home.empty() && MakeFolders(homeParent) &&
                              ::stat(homeParent.c_str(), &st) == 0 && st.st_dev == dev;
        if (homeHere && UsableTrash(m_home, true)) {
            known.trash = m_home;
        } else {
            known.top = VolumeRootOf(path);
            int err = 0;
            if (!known.top.empty() && ::stat(known.top.c_str(), &st) == 0 && st.st_dev == dev)
                known.trash = VolumeTrash(known.top, err);
            known.error = err ? err : EXDEV;
        }
        it = m_known.emplace(dev, known).first;
    }
    relativeTo = it->second.top;
    error = it->second.error;
    return it->second.trash;
}

TrashOutcome CTrash::Trash(const std::string& path)
{
    TrashOutcome out;
    struct stat st;
    if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &st) != 0) {
        out.kind = path.empty() || path[0] != '/' || errno == ENOENT || errno == ENOTDIR
                       ? TrashErrorKind::Vanished
                       : TrashErrorKind::System;
        out.code = path.empty() || path[0] != '/' ? ENOENT : errno;
        return out;
    }
    std::string top;
    int error = 0;
    const std::string trash = TrashFor(st.st_dev, path, top, error);
    if (trash.empty()) {
        out.kind = TrashErrorKind::NoTrash;
        out.code = error;
        return out;
    }
    // Inside a volume's trash the original path is kept relative to the
    // volume's top folder, so the trash still works when it is mounted elsewhere.
    std::string stored = path;
    if (!top.empty() && top != "/" && path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
        path[top.size()] == '/')
        stored = path.substr(top.size() + 1);
    else if (top == "/" && path.size() > 1)
        stored = path.substr(1);
    const std::string text = InfoText(EncodePath(stored), static_cast<std::int64_t>(std::time(nullptr)));

    // Reserve a free name by creating its info file exclusively.
    const std::string name = PathLastComponent(path);
    const std::string files = PathJoin(trash, "files");
    const std::string info = PathJoin(trash, "info");
    std::string chosen;
    std::string infoPath;
    int fd = -1;
    for (unsigned n = 1; n < 100000 && fd < 0; ++n) {
        chosen = n == 1 ? name : name + "." + std::to_string(n);
        infoPath = PathJoin(info, chosen + ".trashinfo");
        fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            out.kind = TrashErrorKind::System;
            out.code = errno;
            return out;
        }
        if (fd >= 0) {
            // A stray entry in files/ without its info must not be replaced.
            struct stat taken;
            if (::lstat(PathJoin(files, chosen).c_str(), &taken) == 0) {
                ::close(fd);
                ::unlink(infoPath.c_str());
                fd = -1;
            }
        }
    }
    if (fd < 0) {
        out.kind = TrashErrorKind::System;
        out.code = EEXIST;
        return out;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(infoPath.c_str());
        out.kind = TrashErrorKind::System;
        out.code = written ? errno : writeError;
        return out;
    }
    const std::string target = PathJoin(files, chosen);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0 &&
        !(errno == EINVAL && ::rename(path.c_str(), target.c_str()) == 0)) {
        const int err = errno;
        ::unlink(infoPath.c_str());
        out.kind = err == ENOENT ? TrashErrorKind::Vanished : err == EXDEV ? TrashErrorKind::NoTrash
                                                                           : TrashErrorKind::System;
        out.code = err;
        return out;
    }
    out.ok = true;
    out.trashedAs = target;
    out.infoFile = infoPath;
    return out;
}

} // namespace morvane
