#pragma once
// Backup candidates: the folders and files a user wants to copy to one
// destination, the rule that keeps them free of overlaps, and the sums the
// backup simulation shows. Plain data, Qt-free; everything here runs on the
// owner's thread.
#include "common/path_utils.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The three figures of one candidate, in bytes. An empty optional means "not
// surveyed"; any present value is a real figure, negative ones included (the
// destination can shrink when smaller files replace larger ones).
struct BackupCandidate {
    enum Flags : std::uint32_t { cancelled = 1 };
    std::optional<std::int64_t> size;              // where it lies, own volume's clusters
    std::optional<std::int64_t> sizeAtDestination; // destination's clusters
    std::optional<std::int64_t> increment;         // growth of the destination's used space
    std::uint32_t flags = 0;
    bool IsCancelled() const { return (flags & cancelled) != 0; }
};

// Which of the three figures.
enum class BackupFigure { Size = 0, SizeAtDestination = 1, Increment = 2 };
std::optional<std::int64_t> FigureOf(const BackupCandidate& c, BackupFigure which);

// The message shown when a new candidate overlaps one already listed.
inline constexpr const char* kCandidateConflictMessage =
    "同じﾃﾞｨﾚｸﾄﾘまたは親子関係にあるﾃﾞｨﾚｸﾄﾘが候補になっています。";
inline constexpr const char* kNotSurveyedText = "未調査";
inline constexpr const char* kTotalRowText = "合計";
inline constexpr const char* kActiveMark = "○";

// True when `a` and `b` name the same folder or one lies inside the other.
// Posix: byte for byte ("/Work" and "/work" are two folders), "/" holds
// everything, "/data" holds "/data/sub" but not "/database". Windows syntax:
// letter case ignored (double-byte aware), "C:\\" holds everything on C:.
bool CandidatesConflict(std::string_view a, std::string_view b, PathSyntax syntax = PathSyntax::Posix);

// The form in which a candidate is kept: Posix paths absolute, without ".",
// "..", doubled or trailing '/' (except "/"); Windows syntax: a bare drive
// "C:" becomes "C:\\". Empty when the text cannot be a candidate (empty, or a
// relative Posix path).
std::string CandidatePathForm(std::string_view path, PathSyntax syntax = PathSyntax::Posix);

// The candidates in adding order, each with its path. The owner keeps any
// other order (a sorted view) by indices into this list.
class CBackupCandidates {
public:
    struct Entry {
        std::string path;
        BackupCandidate record;
    };
    enum class AddResult { Added, Empty, Conflict };

    explicit CBackupCandidates(PathSyntax syntax = PathSyntax::Posix) : m_syntax(syntax) {}

    // Adds `path` (in its candidate form) with its size where it lies
    // (negative: not surveyed). `conflictIndex` receives the first candidate it
    // overlaps with.
    AddResult Add(std::string_view path, std::int64_t size, std::size_t* conflictIndex = nullptr);
    // Removes entry `index`; the later entries move down by one.
    void Remove(std::size_t index);
    void ToggleCancelled(std::size_t index);
    void Clear() { m_entries.clear(); }
    // Forgets the destination figures of every candidate (the destination or
    // its cluster size changed).
    void ForgetDestinationFigures();

    std::size_t Count() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    const Entry& At(std::size_t i) const { return m_entries[i]; }
    Entry& At(std::size_t i) { return m_entries[i]; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    PathSyntax Syntax() const { return m_syntax; }

private:
    PathSyntax m_syntax;
    std::vector<Entry> m_entries;
};

// A sum over the candidates that are not cancelled; a candidate whose figure
// is not surveyed adds nothing and makes the sum incomplete.
struct FigureSum {
    std::int64_t sum = 0;
    bool incomplete = false;
};
FigureSum SumFigure(const std::vector<CBackupCandidates::Entry>& entries, BackupFigure which);

// "1,234", "-4,096" or "未調査".
std::string FigureText(const std::optional<std::int64_t>& value);
// The total row's text: the sum, "? " + the sum when incomplete, "0", or
// "未調査" for an incomplete zero.
std::string SumText(const FigureSum& sum);
// The free space typed or shown in the free space field: every character that
// is not a decimal digit dropped; no digits give 0; too many digits give the
// largest figure.
std::int64_t ParseFreeSpaceText(std::string_view text);
// The free space after backup: free space less the summed increments, or
// "未調査" when that sum is incomplete.
std::string FreeAfterBackupText(std::string_view freeSpaceText, const std::vector<CBackupCandidates::Entry>& entries);

} // namespace morvane
