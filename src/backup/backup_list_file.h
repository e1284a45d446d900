#pragma once
// Candidate list files: the candidate paths of a backup set in an
// initialisation file, section [BackupDir], key Number and keys Dir[0],
// Dir[1], ... in list order. Other sections and keys of an existing file are
// kept; the file is replaced whole (temporary file + rename), so a failed save
// leaves the old list as it was.
#include <string>
#include <vector>

namespace morvane {

inline constexpr const char* kListSection = "BackupDir";
inline constexpr const char* kListMissingSuffix = "は存在しません";

// Writes `paths` to `file`. False when the file cannot be written.
bool SaveCandidateList(const std::string& file, const std::vector<std::string>& paths);

struct CandidateListContents {
    bool readable = false;          // the file could be read at all
    int number = 0;                 // "Number" as stored, clamped to what the file can hold
    std::vector<std::string> paths; // the non-empty Dir[i] values for i < number, whole
};
// Reads `file`. A number of 0 or less means: leave the current list alone.
CandidateListContents LoadCandidateList(const std::string& file);

} // namespace morvane
