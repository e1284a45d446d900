#include "platform/file_manager_entries.h"

#include "common/format.h"
#include "common/ascii_case.h"
#include "common/path_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

// The marker that makes a file Morvane's own, and the record of the folders
// that Morvane made for it (relative to the data folder, blank-separated).
constexpr std::string_view kMarker = "# Morvane file-manager entry: ";
constexpr std::string_view kMadeFolders = "# Morvane made folders:";

std::string TargetWord(EntryTarget target) { return target == EntryTarget::Folder ? "folder" : "drive"; }
std::string MarkerLine(EntryTarget target) { return std::string(kMarker) + TargetWord(target); }

// Where each file manager looks, relative to the data folder.
constexpr std::string_view kApplications = "applications";
constexpr std::string_view kDolphin = "kio/servicemenus";
constexpr std::string_view kNautilus = "nautilus/scripts";
constexpr std::string_view kNemo = "nemo/actions";

enum class Format { Application, Dolphin, Nautilus, Nemo };

struct EntryFile {
    Format format;
    std::string folder; // relative to the data folder
    std::string name;   // fixed name; empty for the Nautilus script (named by its title)
};

std::vector<EntryFile> FilesOf(EntryTarget target)
{
    if (target == EntryTarget::Drive)
        return {{Format::Nemo, std::string(kNemo), "morvane-survey-drive.nemo_action"}};
    return {{Format::Application, std::string(kApplications), "morvane-survey-folder.desktop"},
            {Format::Dolphin, std::string(kDolphin), "morvane-survey-folder.desktop"},
            {Format::Nautilus, std::string(kNautilus), ""},
            {Format::Nemo, std::string(kNemo), "morvane-survey-folder.nemo_action"}};
}

// A key file's string value: backslash escapes, a leading blank kept, and
// control characters (which a one-line title cannot mean) as blanks.
std::string KeyFileValue(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// KDE menus take '&' as the accelerator mark.
std::string DoubledAmpersands(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// The Nautilus script's file name is its menu text: no '/', not hidden.
std::string ScriptFileName(std::string_view title)
{
    std::string name;
    for (char c : title)
        name += c == '/' ? std::string("\xE2\x88\x95") : std::string(1, c); // U+2215 DIVISION SLASH
    if (!name.empty() && name[0] == '.')
        name.replace(0, 1, "\xEF\xBC\x8E"); // U+FF0E FULLWIDTH FULL STOP
    return name;
}

std::string ReadHead(const std::string& path, std::size_t limit = 4096)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A regular file (not a link) carrying the marker of `target`.
bool IsOurFile(const std::string& path, EntryTarget target)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string head = ReadHead(path);
    const std::string line = MarkerLine(target);
    for (std::size_t at = head.find(line); at != std::string::npos; at = head.find(line, at + 1)) {
        const bool lineStart = at == 0 || head[at - 1] == '\n';
        const std::size_t end = at + line.size();
        if (lineStart && (end == head.size() || head[end] == '\n'))
            return true;
    }
    return false;
}

std::vector<std::string> MadeFoldersOf(const std::string& path)
{
    std::vector<std::string> folders;
    std::istringstream in(ReadHead(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kMadeFolders, 0) != 0)
            continue;
        std::istringstream words(line.substr(kMadeFolders.size()));
        // Only the folders that Morvane can have made count, whatever the
        // file says.
        static const std::string_view kOurs[] = {kApplications, "kio", kDolphin, "nautilus", kNautilus, "nemo", kNemo};
        for (std::string w; words >> w;)
            if (std::find(std::begin(kOurs), std::end(kOurs), w) != std::end(kOurs))
                folders.push_back(w);
    }
    return folders;
}

// Every Morvane file of `target` that is there now (full paths).
std::vector<std::string> ExistingFiles(EntryTarget target, const std::string& dataHome)
{
    std::vector<std::string> found;
    for (const EntryFile& f : FilesOf(target)) {
        const std::string folder = PathJoin(dataHome, f.folder);
        if (!f.name.empty()) {
            const std::string path = PathJoin(folder, f.name);
            if (IsOurFile(path, target))
                found.push_back(path);
            continue;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = PathJoin(folder, name);
            if (IsOurFile(path, target))
                found.push_back(path);
        }
        ::closedir(dir);
    }
    return found;
}

// Makes `relative` below `dataHome` with its missing parents; adds what it
// made to `made` (relative paths). False with errno set on failure.
bool MakeFolder(const std::string& dataHome, const std::string& relative, std::vector<std::string>& made)
{
    struct stat st;
    if (::stat(dataHome.c_str(), &st) != 0 && !CreateFolderPath(dataHome, FolderExists))
        return false;
    std::string sofar;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        sofar = relative.substr(0, slash);
        const std::string full = PathJoin(dataHome, sofar);
        if (::mkdir(full.c_str(), 0755) == 0) {
            made.push_back(sofar);
        } else if (errno != EEXIST || ::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (errno == EEXIST)
                errno = ENOTDIR;
            return false;
        }
        start = slash + 1;
    }
    return true;
}

// Replaces `path` by a complete new file with `text` and `mode`.
bool WriteWhole(const std::string& path, const std::string& text, mode_t mode)
{
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int err = errno ? errno : saved;
        ::unlink(temp.c_str());
        errno = err;
    }
    return ok;
}

std::string Failure(const std::string& path, const std::string& reason) { return path + ": " + reason; }

// The header lines every file starts its body with.
std::string Header(EntryTarget target, const std::vector<std::string>& made)
{
    std::string text = MarkerLine(target) + "\n";
    if (!made.empty()) {
        text += kMadeFolders;
        for (const std::string& f : made)
            text += " " + f;
        text += "\n";
    }
    return text;
}

// The contents of one file; nothing when `executable` or `title` cannot be
// written in its format (the reason in `why`).
std::optional<std::string> Contents(const EntryFile& f, EntryTarget target, const std::string& title,
                                    const std::string& executable, const std::vector<std::string>& made,
                                    std::string& why)
{
    const bool utf8 = ToValidUtf8(executable) == executable;
    // GLib looks the program up by the Exec line's first word before it
    // undoes "%%", so a program whose path has a '%' is started through sh.
    const std::string exec = executable.find('%') == std::string::npos
        ? DesktopExecArgument(executable) + " -- %f"
        : "sh -c " + DesktopExecArgument("exec \"$0\" -- \"$1\"") + " " + DesktopExecArgument(executable) + " %f";
    switch (f.format) {
    case Format::Application:
        if (!utf8)
            break;
        // "inode/directory" without the list's closing ';': GLib and KDE read
        // it all the same, but the fallback search of xdg-mime, which greps
        // for "inode/directory;", never picks this entry as the default.
        return Header(target, made) + "[Desktop Entry]\nType=Application\nName=" + KeyFileValue(title)
            + "\nComment=Morvane\nIcon=morvane\nExec=" + exec
            + "\nMimeType=inode/directory\nNoDisplay=true\nTerminal=false\n";
    case Format::Dolphin:
        if (!utf8)
            break;
        return Header(target, made)
            + "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\nActions=morvaneSurvey;\n"
              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\n\n"
              "[Desktop Action morvaneSurvey]\nName="
            + KeyFileValue(DoubledAmpersands(title)) + "\nIcon=morvane\nExec=" + exec + "\n";
    case Format::Nautilus:
        // Nautilus passes the selected names as arguments, relative to the
        // folder it shows (its working folder) or absolute.
        return "#!/bin/sh\n" + Header(target, made) + "exe=" + ShellQuoted(executable)
            + "\nfor f in \"$@\"; do\n"
              "  case $f in\n    /*) ;;\n    *) case $PWD in */) f=$PWD$f ;; *) f=$PWD/$f ;; esac ;;\n  esac\n"
              "  if [ -d \"$f\" ]; then \"$exe\" -- \"$f\" & fi\n"
              "done\n";
    case Format::Nemo: {
        if (!utf8)
            break;
        // Nemo puts its tokens into the command line and splits it as a
        // shell would. A URI in double quotes is split exactly; a '%' in the
        // program's own path could be taken for a token.
        if (executable.find('%') != std::string::npos) {
            why = "'%' in the program path";
            return std::nullopt;
        }
        std::string text = Header(target, made) + "[Nemo Action]\nActive=true\nName=" + KeyFileValue(title)
            + "\nComment=Morvane\nIcon=morvane\nExec=" + KeyFileValue(ShellQuoted(executable))
            + " -- \"%U\"\nSelection=s\nExtensions=dir;\n";
        // A mount point is what the program takes for a drive.
        if (target == EntryTarget::Drive)
            text += "Conditions=exec mountpoint;\n";
        return text;
    }
    }
    why = "the program path is not UTF-8";
    return std::nullopt;
}

} // namespace

std::string DesktopExecArgument(std::string_view argument)
{
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    std::string out;
    for (char c : quoted) {
        if (c == '%')
            out += "%%";
        else if (c == '\\')
            out += "\\\\"; // the key file's own escape comes last
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string ShellQuoted(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::optional<std::string> LocalPathFromFileUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file://";
    if (!StartsWithAsciiNoCase(uri, kScheme))
        return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    rest = rest.substr(slash);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (i + 2 >= rest.size())
            return std::nullopt;
        const int hi = hex(rest[i + 1]);
        const int lo = hex(rest[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const char byte = static_cast<char>(hi * 16 + lo);
        if (byte == '\0')
            return std::nullopt;
        path += byte;
        i += 2;
    }
    return path;
}

std::string FileManagerDataHome()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return PathJoin(home, ".local/share");
    return {};
}

EntryOutcome WriteFileManagerEntries(EntryTarget target, const std::string& title, const std::string& executable,
                                     const std::string& dataHome)
{
    EntryOutcome outcome;
    if (dataHome.empty() || dataHome[0] != '/') {
        outcome.failures.push_back(Failure("$XDG_DATA_HOME", "no data folder"));
        return outcome;
    }
    if (title.empty() || executable.empty() || executable[0] != '/') {
        outcome.failures.push_back(Failure(dataHome, title.empty() ? "empty title" : "no program path"));
        return outcome;
    }
    // Folders that Morvane made earlier stay on record, whichever file of
    // ours keeps the record.
    std::vector<std::string> madeBefore;
    const std::vector<std::string> old = ExistingFiles(target, dataHome);
    for (EntryTarget t : {EntryTarget::Folder, EntryTarget::Drive})
        for (const std::string& path : ExistingFiles(t, dataHome))
            for (const std::string& f : MadeFoldersOf(path))
                madeBefore.push_back(f);

    for (const EntryFile& f : FilesOf(target)) {
        const std::string folder = PathJoin(dataHome, f.folder);
        const std::string name = f.name.empty() ? ScriptFileName(title) : f.name;
        const std::string path = PathJoin(folder, name);
        std::vector<std::string> made;
        if (!MakeFolder(dataHome, f.folder, made)) {
            outcome.failures.push_back(Failure(folder, std::strerror(errno)));
            continue;
        }
        for (const std::string& m : madeBefore)
            if ((f.folder == m || f.folder.rfind(m + "/", 0) == 0)
                && std::find(made.begin(), made.end(), m) == made.end())
                made.push_back(m);
        // Deepest first, so that removal can take them in order.
        std::sort(made.begin(), made.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && !IsOurFile(path, target)) {
            outcome.failures.push_back(Failure(path, "a file that Morvane did not write is in the way"));
            continue;
        }
        std::string why;
        const std::optional<std::string> text = Contents(f, target, title, executable, made, why);
        if (!text) {
            outcome.failures.push_back(Failure(path, why));
            continue;
        }
        const mode_t mode = f.format == Format::Application || f.format == Format::Nemo ? 0644 : 0755;
        if (!WriteWhole(path, *text, mode)) {
            outcome.failures.push_back(Failure(path, std::strerror(errno)));
            continue;
        }
        outcome.files.push_back(path);
    }
    // The script of the previous title, when the title changed.
    for (const std::string& path : old)
        if (std::find(outcome.files.begin(), outcome.files.end(), path) == outcome.files.end()
            && PathParent(path) == PathJoin(dataHome, kNautilus) && ::unlink(path.c_str()) != 0)
            outcome.failures.push_back(Failure(path, std::strerror(errno)));
    return outcome;
}

EntryOutcome RemoveFileManagerEntries(EntryTarget target, const std::string& dataHome)
{
    EntryOutcome outcome;
    if (dataHome.empty() || dataHome[0] != '/')
        return outcome;
    for (const std::string& path : ExistingFiles(target, dataHome)) {
        const std::vector<std::string> made = MadeFoldersOf(path);
        if (::unlink(path.c_str()) != 0) {
            outcome.failures.push_back(Failure(path, std::strerror(errno)));
            continue;
        }
        outcome.files.push_back(path);
        // Only empty folders go; one that still holds something stays.
        for (const std::string& folder : made)
            ::rmdir(PathJoin(dataHome, folder).c_str());
    }
    return outcome;
}

} // namespace morvane
