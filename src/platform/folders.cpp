#include "platform/folders.h"

#include "platform/dir_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace morvane {

std::string CurrentFolder(int* error)
{
    // Linux fails with ENOENT for a deleted folder instead of returning a
    // path that names something else now.
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            buffer.resize(buffer.find('\0'));
            // "(unreachable)/..." for a folder outside this process's root:
            // not a path; older C libraries returned it without an error.
            if (!buffer.empty() && buffer.front() == '/')
                return buffer;
            if (error)
                *error = ENOENT;
            return {};
        }
        if (errno != ERANGE || buffer.size() >= (std::size_t(1) << 20)) {
            if (error)
                *error = errno;
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool ReadSubfolderNames(const std::string& folder, std::vector<std::string>& names, int* error)
{
    const int fd = OpenDirectoryAt(AT_FDCWD, folder.c_str(), true);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    std::vector<char> buffer;
    DirStream stream(fd, buffer);
    DirStream::Entry entry;
    while (stream.Next(entry)) {
        bool isFolder = entry.type == DirStream::Type::Directory;
        if (entry.type == DirStream::Type::Unknown) {
            EntryStat st;
            isFolder = StatEntryAt(fd, entry.name.data(), st) && st.isDirectory;
        }
        if (isFolder)
            names.emplace_back(entry.name);
    }
    close(fd);
    if (stream.Failed() && error)
        *error = stream.Error();
    return !stream.Failed();
}

bool CanOpenFolder(const std::string& path)
{
    const int fd = OpenDirectoryAt(AT_FDCWD, path.c_str(), true);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace morvane
