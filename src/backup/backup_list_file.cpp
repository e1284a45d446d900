#include "backup/backup_list_file.h"

#include "platform/profile_store.h"

#include <algorithm>
#include <string_view>

namespace morvane {

namespace {

std::string DirKey(std::size_t i)
{
    return "Dir[" + std::to_string(i) + "]";
}

} // namespace

bool SaveCandidateList(const std::string& file, const std::vector<std::string>& paths)
{
    IniFile ini;
    ini.Load(file); // keep what else the file holds; a missing file starts empty
    ini.Set(kListSection, "Number", std::to_string(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i)
        ini.Set(kListSection, DirKey(i), paths[i]);
    return ini.Save(file);
}

CandidateListContents LoadCandidateList(const std::string& file)
{
    CandidateListContents out;
    IniFile ini;
    out.readable = ini.Load(file);
    if (!out.readable)
        return out;
    // Every path needs a line of its own, so a Number beyond the line count
    // names keys that cannot be there (and would only cost look-ups).
    const std::string text = ini.Text();
    std::size_t lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n')
        ++lineCount;
    const auto lines = static_cast<int>(std::min<std::size_t>(lineCount, 1 << 24));
    out.number = std::min(ini.GetInt(kListSection, "Number", 0), lines);
    for (int i = 0; i < out.number; ++i) {
        const auto value = ini.Get(kListSection, DirKey(static_cast<std::size_t>(i)));
        if (value && !value->empty())
            out.paths.push_back(*value);
    }
    return out;
}

} // namespace morvane
