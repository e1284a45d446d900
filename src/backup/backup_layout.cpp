#include "backup/backup_layout.h"

#include "backup/backup_candidates.h"
#include "platform/dir_reader.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace morvane {

std::string_view DrivePart(std::string_view path, PathSyntax syntax)
{
    if (syntax == PathSyntax::Windows && path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2);
    return {};
}

std::string_view DirectoryPart(std::string_view path, PathSyntax syntax)
{
    const std::string_view rest = path.substr(DrivePart(path, syntax).size());
    const long last = FindLastChar(rest, syntax == PathSyntax::Windows ? '\\' : '/', syntax);
    if (last < 0)
        return {};
    return rest.substr(0, static_cast<std::size_t>(last) + 1);
}

std::string BackupTargetPath(std::string_view dest, std::string_view candidate, std::string_view file,
                             bool fullSourcePaths, PathSyntax syntax)
{
    std::size_t cut = DrivePart(candidate, syntax).size();
    if (!fullSourcePaths)
        cut += DirectoryPart(candidate, syntax).size();
    const std::string_view rel = cut <= file.size() ? file.substr(cut) : std::string_view{};
    return PathJoin(dest, rel, syntax);
}

namespace {

// The entries of the root folder, as full paths.
std::vector<std::string> RootEntries(const std::string& root)
{
    std::vector<std::string> out;
    const int fd = OpenDirectoryAt(AT_FDCWD, root.c_str(), true);
    if (fd < 0)
        return out;
    std::vector<char> buffer;
    DirStream stream(fd, buffer);
    DirStream::Entry e;
    while (stream.Next(e))
        out.push_back(PathJoin(root, e.name));
    close(fd);
    return out;
}

// The path with its symbolic links resolved; a part that does not exist yet
// (a destination still to be made) is appended to its nearest existing parent.
std::string Resolved(const std::string& path)
{
    std::string head = path;
    std::string tail;
    for (int guard = 0; guard < 4096 && !head.empty(); ++guard) {
        if (char* r = realpath(head.c_str(), nullptr)) {
            std::string s(r);
            std::free(r);
            return tail.empty() ? s : PathJoin(s, tail);
        }
        const std::string parent = PathParent(head);
        if (parent == head)
            break;
        const std::string last = PathLastComponent(head);
        tail = tail.empty() ? last : PathJoin(last, tail);
        head = parent;
    }
    return {};
}

} // namespace

std::vector<BackupCopyStep> PlanBackupCopy(const std::vector<std::string>& candidates, const std::string& dest,
                                           bool fullSourcePaths)
{
    std::vector<BackupCopyStep> steps;
    auto addSources = [](BackupCopyStep& step, const std::string& c) {
        for (std::string& s : c == "/" ? RootEntries(c) : std::vector<std::string>{c}) {
            step.sources.push_back(std::move(s));
            step.mountRoots.push_back(c);
        }
    };
    if (!fullSourcePaths) {
        BackupCopyStep step;
        step.target = dest;
        for (const std::string& c : candidates)
            addSources(step, c);
        if (!step.sources.empty())
            steps.push_back(std::move(step));
        return steps;
    }
    for (const std::string& c : candidates) {
        BackupCopyStep step;
        addSources(step, c);
        std::string_view dir = DirectoryPart(c, PathSyntax::Posix);
        if (!dir.empty())
            dir.remove_suffix(1);
        step.target = PathJoin(dest, dir);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<FileOpItem> BackupCopyItems(const BackupCopyStep& step)
{
    std::vector<FileOpItem> items = ItemsInto(step.sources, step.target);
    for (std::size_t i = 0; i < items.size() && i < step.mountRoots.size(); ++i)
        items[i].mountRoot = step.mountRoots[i];
    return items;
}

std::string FindDestinationOverlap(const std::vector<std::string>& candidates, const std::string& dest)
{
    const std::string destForm = CandidatePathForm(dest);
    const std::string destReal = Resolved(dest);
    for (const std::string& c : candidates) {
        if (CandidatesConflict(c, destForm))
            return c;
        const std::string real = Resolved(c);
        if (!real.empty() && !destReal.empty() && CandidatesConflict(real, destReal))
            return c;
    }
    return {};
}

} // namespace morvane
