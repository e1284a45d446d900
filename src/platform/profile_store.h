#pragma once
// Initialisation files with the private profile rules, and the settings store.
//
// IniFile: sections and keys compared without case, the first match wins,
// blanks around keys and values trimmed, a value in matching quotes loses
// them, every other line kept untouched and in order; "\n" and "\r\n" read,
// "\r\n" written. A missing or damaged file reads as empty. Saving writes a
// temporary file in the same folder and renames it over the old one.
#include "common/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class IniFile {
public:
    // Reads `path`; false (and an empty file) when it cannot be read.
    bool Load(const std::string& path);
    void Parse(std::string_view text);
    std::string Text() const;
    // Atomic write; false on any failure (the old file stays as it was).
    bool Save(const std::string& path) const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // As GetPrivateProfileInt: leading decimal digits (optional sign), else the default.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

private:
    std::vector<std::string> m_lines;
};

// $XDG_CONFIG_HOME (default ~/.config) + "/Brenak Soft".
std::string ConfigRoot();
// The program's own settings file: ConfigRoot() + "/Morvane.ini".
std::string SettingsFilePath();

// The key-value store over a private profile file (file mode) or, for the
// settings that Windows programs keep under a registry key, a file below
// ConfigRoot() named by the key path (registry mode). Writes go to disk at
// once, atomically.
class CProfileStore {
public:
    ~CProfileStore() { Close(); }
    // filePath non-empty: file mode. Otherwise registry mode on keyPath.
    bool Open(const std::string& keyPath, const std::string& filePath = {});
    void Close();
    int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    bool WriteString(std::string_view section, std::string_view key, std::string_view text);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // The file the store reads and writes.
    const std::string& Path() const { return m_path; }

private:
    std::string m_keyPath;
    std::string m_filePath;
    std::string m_path;
    bool m_open = false;
};

// Reads every setting; missing or broken values take their defaults.
Settings LoadSettings(const std::string& path = SettingsFilePath());
// Writes every setting (atomically, keeping other sections of the file).
bool SaveSettings(const Settings& settings, const std::string& path = SettingsFilePath());

} // namespace morvane
