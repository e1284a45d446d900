#include "platform/file_listing.h"

#include "common/format.h"
#include "common/ascii_case.h"
#include "common/path_utils.h"
#include "platform/dir_reader.h"
#include "platform/trash.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

int CompareSizeTexts(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return CompareAsciiNoCase(a, b);
}

std::string GroupedBytes(double bytes)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%0.0lf", bytes);
    return GroupDigits(digits);
}

} // namespace

void SplitName(std::string_view fileName, std::string& name, std::string& ext)
{
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        name.assign(fileName);
        ext.clear();
    } else {
        name.assign(fileName.substr(0, dot));
        ext.assign(fileName.substr(dot));
    }
}

std::string DateText(std::int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    struct tm tm {};
    ::localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string AttributeText(std::string_view fileName, std::uint32_t mode, std::uint32_t uid, std::uint32_t gid)
{
    const std::uint32_t us = ::geteuid();
    bool writable;
    if (us == 0)
        writable = (mode & 0222) != 0 || S_ISDIR(mode);
    else if (uid == us)
        writable = mode & S_IWUSR;
    else if (gid == ::getegid())
        writable = mode & S_IWGRP;
    else
        writable = mode & S_IWOTH;
    const bool folder = S_ISDIR(mode);
    const bool system = !S_ISREG(mode) && !folder && !S_ISLNK(mode);
    std::string text = "-----";
    if (!writable)
        text[0] = 'R';
    if (!fileName.empty() && fileName[0] == '.' && fileName != "..")
        text[1] = 'H';
    if (system)
        text[2] = 'S';
    if (folder)
        text[4] = 'D';
    return text;
}

bool ListFolder(const std::string& folder, const FolderSizeQuery& folderSize, std::vector<FileRow>& rows)
{
    const int fd = OpenDirectoryAt(AT_FDCWD, folder.c_str(), true);
    if (fd < 0)
        return false;
    std::vector<FileRow> out;
    auto add = [&](std::string_view entry, const EntryStat& st) {
        FileRow row;
        row.fileName = entry;
        row.mode = st.mode;
        row.mtime = st.mtime;
        row.folder = st.isDirectory;
        row.parent = row.fileName == "..";
        if (row.parent)
            row.name = "..";
        else
            SplitName(row.fileName, row.name, row.ext);
        if (row.folder) {
            const double bytes = folderSize ? folderSize(PathJoin(folder, row.fileName)) : -1;
            if (bytes >= 0)
                row.sizeText = GroupedBytes(bytes);
        } else {
            row.size = st.size;
            row.allocated = st.blocks * 512;
            row.sizeText = GroupedBytes(static_cast<double>(st.size));
        }
        row.dateText = DateText(row.mtime);
        row.attrText = AttributeText(row.fileName, st.mode, st.uid, st.gid);
        row.position = static_cast<std::uint32_t>(out.size());
        out.push_back(std::move(row));
    };
    EntryStat st;
    // The parent entry of every folder but the root, which is its own parent.
    if (folder != "/" && StatEntryAt(fd, "..", st))
        add("..", st);
    std::vector<char> buffer;
    DirStream stream(fd, buffer);
    DirStream::Entry e;
    while (stream.Next(e)) {
        if (!StatEntryAt(fd, e.name.data(), st))
            continue; // vanished since the folder was read
        add(e.name, st);
    }
    ::close(fd);
    rows = std::move(out);
    return true;
}

int CompareRows(const FileRow& a, const FileRow& b, int column, int direction)
{
    if (a.folder != b.folder)
        return a.folder ? -1 : 1;
    if (a.parent != b.parent)
        return a.parent ? -1 : 1;
    int r = 0;
    switch (column) {
    case kColName:
        r = CompareAsciiNoCase(a.name, b.name);
        if (!r)
            r = CompareAsciiNoCase(a.ext, b.ext);
        return r * direction;
    case kColExt:
        r = CompareAsciiNoCase(a.ext, b.ext);
        if (!r)
            r = CompareAsciiNoCase(a.name, b.name);
        return r * direction;
    case kColSize:
        r = CompareSizeTexts(a.sizeText, b.sizeText);
        break;
    case kColDate:
        r = CompareAsciiNoCase(a.dateText, b.dateText);
        break;
    default:
        return 0;
    }
    if (!r)
        r = CompareAsciiNoCase(a.name, b.name);
    if (!r)
        r = CompareAsciiNoCase(a.ext, b.ext);
    return r * direction;
}

namespace {

// The digits of "YYYY-MM-DD hh:mm:ss" as one number, or -1 for any other shape.
std::int64_t DateKey(std::string_view text)
{
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof kShape - 1)
        return -1;
    std::int64_t key = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] == 'd') {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            key = key * 10 + (text[i] - '0');
        } else if (text[i] != kShape[i]) {
            return -1;
        }
    }
    return key;
}

} // namespace

void SortRows(std::vector<FileRow>& rows, int column, int direction)
{
    if (column < kColName || column > kColDate)
        return;
    const int dir = direction > 0 ? 1 : -1;
    if (column == kColDate) {
        // Date texts of the usual "YYYY-MM-DD hh:mm:ss" shape compare as the
        // number their digits spell; computing it once per row keeps the
        // comparisons off the strings. Other shapes compare as texts.
        std::vector<std::pair<std::int64_t, FileRow>> keyed;
        keyed.reserve(rows.size());
        for (auto& row : rows)
            keyed.emplace_back(DateKey(row.dateText), std::move(row));
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            if (a.second.folder == b.second.folder && a.second.parent == b.second.parent && a.first >= 0 &&
                b.first >= 0 && a.first != b.first)
                return (a.first < b.first ? -1 : 1) * dir < 0;
            return CompareRows(a.second, b.second, column, dir) < 0;
        });
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::move(keyed[i].second);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const FileRow& a, const FileRow& b) { return CompareRows(a, b, column, dir) < 0; });
}

std::string UriListOf(const std::vector<std::string>& paths)
{
    std::string out;
    for (const auto& path : paths)
        out += "file://" + CTrash::EncodePath(path) + "\r\n"; // the same escaping as the trash's Path=
    return out;
}

std::vector<std::string> PathsFromUriList(std::string_view data)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<std::string> paths;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || line.size() < 5 || line.substr(0, 5) != "file:")
            continue;
        line.remove_prefix(5);
        if (line.substr(0, 2) == "//") {
            line.remove_prefix(2);
            const auto slash = line.find('/');
            if (slash == std::string_view::npos)
                continue;
            const std::string_view host = line.substr(0, slash);
            if (!host.empty() && host != "localhost")
                continue; // another machine's file
            line.remove_prefix(slash);
        }
        if (line.empty() || line[0] != '/')
            continue;
        std::string path;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 2 < line.size() && hexValue(line[i + 1]) >= 0 && hexValue(line[i + 2]) >= 0) {
                path += static_cast<char>(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
                i += 2;
            } else {
                path += line[i];
            }
        }
        // A NUL can't be in a path: a list holding one is not trusted.
        if (path.find('\0') != std::string::npos)
            continue;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace morvane
