#include "platform/profile_store.h"

#include "common/ascii_case.h"
#include "common/path_utils.h"
#include "platform/link_target.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

// A settings file larger than this is not a settings file: it is not read
// (and not overwritten, see LoadForUpdate).
constexpr off_t kMaxIniBytes = 16 * 1024 * 1024;
// The file-mode string read fills a buffer of 255 bytes with its terminating zero.
constexpr std::size_t kFileStringMax = 254;
// The registry-mode string read takes values that fit 256 bytes with the zero.
constexpr std::size_t kKeyStringMax = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

// Splits "key = value"; false for lines without '=' or with an empty key,
// and for comment lines.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    if (key.empty() || key.front() == ';' || key.front() == '[')
        return false;
    value = Trim(line.substr(eq + 1));
    return true;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Line breaks and zero bytes would split or cut the line they are written in.
std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    }
    return out;
}

// Cuts `text` to at most `max` bytes without splitting a UTF-8 character.
std::string CutText(std::string text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t cut = max;
    for (std::size_t back = 0; back < 3 && cut > 0
         && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        cut = max; // not UTF-8 after all: keep the bytes
    text.resize(cut);
    return text;
}

// Creates `folder` and its missing parents, private to the user as the
// configuration folders are.
bool MakeFolders(const std::string& folder)
{
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return !folder.empty() && S_ISDIR(st.st_mode);
    const std::string parent = PathParent(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && FolderExists(folder));
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // an error, or a device that takes nothing more
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Loads the file that is about to be changed. False when it exists but
// cannot be read: writing then would throw away what it holds.
bool LoadForUpdate(IniFile& ini, const std::string& path)
{
    if (ini.Load(path))
        return true;
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// In registry mode the unnamed (default) value of a key is stored as "@",
// as registry export files spell it.
std::string_view ValueName(std::string_view key, bool registryMode)
{
    return registryMode && Trim(key).empty() ? std::string_view("@") : key;
}

// Maps a key path to a file below ConfigRoot(): "Directory\\shell\\Morvane"
// is ConfigRoot()/Directory/shell/Morvane.ini. Empty, "." and ".." parts are
// dropped, so no key path leads out of ConfigRoot(). Empty when nothing is left.
std::string KeyPathToFile(const std::string& keyPath)
{
    std::string relative;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        auto end = keyPath.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = keyPath.size();
        const std::string part = OneLine(keyPath.substr(start, end - start));
        if (!part.empty() && part != "." && part != "..") {
            if (!relative.empty())
                relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    if (relative.empty())
        return {};
    return ConfigRoot() + "/" + relative + ".ini";
}

} // namespace

bool IniFile::Load(const std::string& path)
{
    m_lines.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIniBytes) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxIniBytes)) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    // A byte-order mark written by some editors is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    Parse(text);
    return true;
}

void IniFile::Parse(std::string_view text)
{
    m_lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        start = end + 1;
    }
}

std::string IniFile::Text() const
{
    std::string out;
    for (const auto& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path) const
{
    if (path.empty())
        return false;
    // Write through a symbolic link to the file it names, not over the link
    // (a dangling link names the file to create).
    const std::string target = FollowLinks(path);
    if (target.empty())
        return false;
    const std::string folder = PathParent(target) == target ? std::string(".") : PathParent(target);
    if (!MakeFolders(folder))
        return false;

    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat old;
    const bool keepMode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    bool ok = WriteAll(fd, Text());
    if (ok && keepMode)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here no longer loses data.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const auto& line : m_lines) {
        if (const auto name = SectionOf(line)) {
            inSection = EqualsAsciiNoCase(*name, Trim(section));
            continue;
        }
        std::string_view k, v;
        if (inSection && SplitEntry(line, k, v) && EqualsAsciiNoCase(k, Trim(key)))
            return std::string(Unquote(v));
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string sectionName = OneLine(Trim(section));
    const std::string keyName = OneLine(Trim(key));
    std::string stored = OneLine(value);
    // Blanks at either end or matching quotes around the value would be lost
    // when it is read again: quote it.
    if (!stored.empty()
        && (IsBlank(stored.front()) || IsBlank(stored.back()) || Unquote(stored).size() != stored.size()))
        stored = "\"" + stored + "\"";

    // The key is changed where it is first found in a matching section; a new
    // key goes after the last non-blank line of the first matching section.
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionFound = false;
    std::size_t insertAt = m_lines.size();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionOf(m_lines[i])) {
            inSection = EqualsAsciiNoCase(*name, sectionName);
            inFirstSection = inSection && !sectionFound;
            if (inFirstSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        std::string_view k, v;
        if (SplitEntry(m_lines[i], k, v) && EqualsAsciiNoCase(k, keyName)) {
            m_lines[i] = std::string(k) + "=" + stored;
            return;
        }
        if (inFirstSection && !Trim(m_lines[i]).empty())
            insertAt = i + 1;
    }
    const std::string entry = keyName + "=" + stored;
    if (sectionFound) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        return;
    }
    if (!m_lines.empty() && !Trim(m_lines.back()).empty())
        m_lines.emplace_back();
    m_lines.push_back("[" + sectionName + "]");
    m_lines.push_back(entry);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const auto value = Get(section, key);
    if (!value)
        return defaultValue;
    std::string_view s = Trim(*value);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && isHex(s[2])) {
        base = 16;
        s.remove_prefix(2);
    }
    std::int64_t number = 0;
    std::size_t digits = 0;
    for (const char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        number = number * base + d;
        ++digits;
        if (number > UINT32_MAX)
            return defaultValue; // no 32-bit value
    }
    if (digits == 0)
        return defaultValue;
    if (negative)
        number = -number;
    if (number < INT32_MIN)
        return defaultValue;
    // 2^31 .. 2^32-1 wrap to negative values, as a stored unsigned 32-bit value reads back.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
}

std::string ConfigRoot()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            base = pw->pw_dir;
        }
        base = PathJoin(base.empty() ? "/" : base, ".config");
    }
    return PathJoin(base, "Brenak Soft");
}

std::string SettingsFilePath() { return ConfigRoot() + "/Morvane.ini"; }

bool CProfileStore::Open(const std::string& keyPath, const std::string& filePath)
{
    if (!filePath.empty()) {
        m_filePath = filePath;
        m_path = filePath;
        m_open = true;
        return true;
    }
    m_filePath.clear();
    if (m_open && !m_keyPath.empty())
        return false; // the first key stays open
    const std::string file = KeyPathToFile(keyPath);
    if (file.empty())
        return false;
    m_keyPath = keyPath;
    m_path = file;
    m_open = true;
    return true;
}

void CProfileStore::Close()
{
    m_keyPath.clear();
    m_filePath.clear();
    m_path.clear();
    m_open = false;
}

int CProfileStore::ReadInt(std::string_view section, std::string_view key, int defaultValue) const
{
    if (!m_open)
        return defaultValue;
    IniFile ini;
    ini.Load(m_path);
    return ini.GetInt(section, ValueName(key, m_filePath.empty()), defaultValue);
}

std::string CProfileStore::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const
{
    if (!m_open)
        return std::string(defaultValue);
    IniFile ini;
    ini.Load(m_path);
    auto value = ini.Get(section, ValueName(key, m_filePath.empty()));
    if (!m_filePath.empty())
        return CutText(value ? std::move(*value) : std::string(defaultValue), kFileStringMax);
    if (!value || value->size() > kKeyStringMax)
        return std::string(defaultValue);
    return *value;
}

bool CProfileStore::WriteString(std::string_view section, std::string_view key, std::string_view text)
{
    if (!m_open)
        return false;
    IniFile ini;
    if (!LoadForUpdate(ini, m_path))
        return false;
    ini.Set(section, ValueName(key, m_filePath.empty()), text);
    return ini.Save(m_path);
}

bool CProfileStore::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

namespace {

// Every number read from the file is brought into a range the program can
// compute with before anything uses it: a hand-edited or damaged file must
// not make a window size, a font height or a position overflow.
int Clamped(const IniFile& ini, const char* section, const char* key, int def, int lo, int hi)
{
    return std::clamp(ini.GetInt(section, key, def), lo, hi);
}

// A choice among a few values: anything else is the default.
int Choice(const IniFile& ini, const char* section, const char* key, int def, int lo, int hi)
{
    const int v = ini.GetInt(section, key, def);
    return v < lo || v > hi ? def : v;
}

// Window coordinates and sizes: far beyond any screen, far from overflow.
constexpr int kMaxCoordinate = 100000;
// Font heights and widths in pixels (negative height: pixel size).
constexpr int kMaxFontSize = 1000;

void ReadFont(const IniFile& ini, const char* section, LogFontRecord& font)
{
    const LogFontRecord defaults;
    // Byte-wide fields of the logical font keep their byte value.
    auto byteField = [&](const char* key, int def) { return ini.GetInt(section, key, def) & 0xFF; };
    font.height = Clamped(ini, section, "Height", defaults.height, -kMaxFontSize, kMaxFontSize);
    font.width = Clamped(ini, section, "Width", defaults.width, 0, kMaxFontSize);
    font.weight = Clamped(ini, section, "Weight", defaults.weight, 0, 1000);
    font.italic = byteField("Italic", defaults.italic);
    font.charSet = byteField("CharSet", defaults.charSet);
    font.outPrecision = byteField("OutPrecision", defaults.outPrecision);
    font.clipPrecision = byteField("ClipPrecision", defaults.clipPrecision);
    font.quality = byteField("Quality", defaults.quality);
    font.pitch = byteField("Pitch", defaults.pitch);
    font.faceName = ini.Get(section, "FaceName").value_or(defaults.faceName);
}

void WriteFont(IniFile& ini, const char* section, const LogFontRecord& font)
{
    auto put = [&](const char* key, int value) { ini.Set(section, key, std::to_string(value)); };
    put("Height", font.height);
    put("Width", font.width);
    put("Weight", font.weight);
    put("Italic", font.italic);
    put("CharSet", font.charSet);
    put("OutPrecision", font.outPrecision);
    put("ClipPrecision", font.clipPrecision);
    put("Quality", font.quality);
    put("Pitch", font.pitch);
    ini.Set(section, "FaceName", font.faceName);
}

} // namespace

Settings LoadSettings(const std::string& path)
{
    IniFile ini;
    ini.Load(path);
    Settings s;
    const Settings d;
    auto color = [&](const char* key, std::uint32_t def) {
        return static_cast<std::uint32_t>(ini.GetInt("Option", key, static_cast<int>(def)));
    };
    auto flag = [&](const char* key, int def) { return Clamped(ini, "Option", key, def, 0, 1); };
    s.top = Clamped(ini, "WinPos", "Top", d.top, -kMaxCoordinate, kMaxCoordinate);
    s.left = Clamped(ini, "WinPos", "Left", d.left, -kMaxCoordinate, kMaxCoordinate);
    // An absent or zero width marks the first start; the window then gets its default width.
    s.width = Clamped(ini, "WinPos", "Width", 0, 0, kMaxCoordinate);
    s.firstStart = s.width == 0;
    if (s.firstStart)
        s.width = d.width;
    s.height = Clamped(ini, "WinPos", "Height", d.height, 0, kMaxCoordinate);
    s.splitterPos = Clamped(ini, "WinPos", "SplitterPos", d.splitterPos, 0, kMaxCoordinate);
    s.doOnStart = flag("DoOnStart", d.doOnStart);
    s.largeColor = color("LargeColor", d.largeColor);
    s.smallColor = color("SmallColor", d.smallColor);
    s.largeTextColor = color("LargeTextColor", d.largeTextColor);
    s.smallTextColor = color("SmallTextColor", d.smallTextColor);
    s.baseUnit = Choice(ini, "Option", "BaseUnit", d.baseUnit, 0, 1);
    s.threshold = Clamped(ini, "Option", "Threshold", d.threshold, 0, 100);
    s.orikaesi = Clamped(ini, "Option", "Orikaesi", d.orikaesi, 0, 1000);
    s.noShowFolder = flag("NoShowFolder", d.noShowFolder);
    s.sortType = Choice(ini, "Option", "SortType", d.sortType, 1, 2);
    s.dispByCluster = flag("DispByCluster", d.dispByCluster);
    s.showFileNumber = flag("ShowFileNumber", d.showFileNumber);
    s.showNetwork = flag("ShowNetwork", d.showNetwork);
    s.level1 = Clamped(ini, "Option", "Level1", d.level1, 0, INT_MAX);
    s.level2 = Clamped(ini, "Option", "Level2", d.level2, 0, INT_MAX);
    s.dispUnitType = Choice(ini, "Option", "DispUnitType", d.dispUnitType, 0, 4);
    s.extFiler = ini.Get("Option", "ExtFiler").value_or(d.extFiler);
    s.bitOption1 = ini.GetInt("Option", "BitOption1", d.bitOption1) & (kBitCompressed | kBitShowFiles);
    ReadFont(ini, "Font", s.font);
    ReadFont(ini, "ToolBarFont", s.toolBarFont);
    return s;
}

bool SaveSettings(const Settings& s, const std::string& path)
{
    IniFile ini;
    if (!LoadForUpdate(ini, path))
        return false;
    auto put = [&](const char* section, const char* key, long long value) {
        ini.Set(section, key, std::to_string(value));
    };
    put("WinPos", "Top", s.top);
    put("WinPos", "Left", s.left);
    put("WinPos", "Height", s.height);
    put("WinPos", "Width", s.width);
    put("WinPos", "SplitterPos", s.splitterPos);
    put("Option", "DoOnStart", s.doOnStart);
    put("Option", "LargeColor", s.largeColor);
    put("Option", "SmallColor", s.smallColor);
    put("Option", "LargeTextColor", s.largeTextColor);
    put("Option", "SmallTextColor", s.smallTextColor);
    put("Option", "BaseUnit", s.baseUnit);
    put("Option", "Threshold", s.threshold);
    put("Option", "Orikaesi", s.orikaesi);
    put("Option", "NoShowFolder", s.noShowFolder);
    put("Option", "SortType", s.sortType);
    put("Option", "DispByCluster", s.dispByCluster);
    put("Option", "ShowFileNumber", s.showFileNumber);
    put("Option", "ShowNetwork", s.showNetwork);
    put("Option", "Level1", s.level1);
    put("Option", "Level2", s.level2);
    put("Option", "DispUnitType", s.dispUnitType);
    ini.Set("Option", "ExtFiler", s.extFiler);
    put("Option", "BitOption1", s.bitOption1);
    WriteFont(ini, "Font", s.font);
    WriteFont(ini, "ToolBarFont", s.toolBarFont);
    return ini.Save(path);
}

} // namespace morvane
