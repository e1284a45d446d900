#pragma once
// The version the project declares in its top-level CMakeLists.txt
// ("project(Morvane VERSION x.y.z ..."), read as text so that tests compare
// what the program shows with the declaration, not with the macros the
// program was built from. Empty when the line is not found.
#include <fstream>
#include <regex>
#include <string>

namespace morvane::test {

inline std::string ProjectVersion(const std::string& sourceDir)
{
    std::ifstream in(sourceDir + "/CMakeLists.txt");
    const std::regex line(R"(^\s*project\s*\(\s*Morvane\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+))");
    std::smatch m;
    for (std::string text; std::getline(in, text);)
        if (std::regex_search(text, m, line))
            return m[1].str();
    return {};
}

} // namespace morvane::test
