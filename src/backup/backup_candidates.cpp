#include "backup/backup_candidates.h"

#include "common/format.h"

#include <limits>

namespace morvane {

std::optional<std::int64_t> FigureOf(const BackupCandidate& c, BackupFigure which)
{
    switch (which) {
    case BackupFigure::Size:
        return c.size;
    case BackupFigure::SizeAtDestination:
        return c.sizeAtDestination;
    case BackupFigure::Increment:
        return c.increment;
    }
    return std::nullopt;
}

bool CandidatesConflict(std::string_view a, std::string_view b, PathSyntax syntax)
{
    if (a.empty() || b.empty())
        return false;
    // Windows file systems ignore case: compare upper-cased forms, which keep
    // the byte positions (only single-byte letters change).
    std::string ua, ub;
    if (syntax == PathSyntax::Windows) {
        ua = PathUpper(a, syntax);
        ub = PathUpper(b, syntax);
        a = ua;
        b = ub;
    }
    std::string_view shorter = a.size() <= b.size() ? a : b;
    std::string_view longer = a.size() <= b.size() ? b : a;
    if (longer.compare(0, shorter.size(), shorter) != 0)
        return false;
    if (shorter.size() == longer.size())
        return true;
    const char sep = syntax == PathSyntax::Windows ? '\\' : '/';
    // Equal prefixes end on a character boundary of both texts, so the byte at
    // the boundary is a separator only when it really is one.
    return EndsWithBackslash(shorter, syntax) || longer[shorter.size()] == sep;
}

std::string CandidatePathForm(std::string_view path, PathSyntax syntax)
{
    if (path.empty())
        return {};
    if (syntax == PathSyntax::Windows) {
        std::string p(path);
        if (p.size() == 2 && p[1] == ':')
            p += '\\';
        return p;
    }
    if (path.front() != '/')
        return {};
    return NormalisePath(path, "/");
}

CBackupCandidates::AddResult CBackupCandidates::Add(std::string_view path, std::int64_t size,
                                                    std::size_t* conflictIndex)
{
    const std::string form = CandidatePathForm(path, m_syntax);
    if (form.empty())
        return AddResult::Empty;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (CandidatesConflict(m_entries[i].path, form, m_syntax)) {
            if (conflictIndex)
                *conflictIndex = i;
            return AddResult::Conflict;
        }
    }
    Entry e;
    e.path = form;
    if (size >= 0)
        e.record.size = size;
    m_entries.push_back(std::move(e));
    return AddResult::Added;
}

void CBackupCandidates::Remove(std::size_t index)
{
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void CBackupCandidates::ToggleCancelled(std::size_t index)
{
    if (index < m_entries.size())
        m_entries[index].record.flags ^= BackupCandidate::cancelled;
}

void CBackupCandidates::ForgetDestinationFigures()
{
    for (Entry& e : m_entries) {
        e.record.sizeAtDestination.reset();
        e.record.increment.reset();
    }
}

FigureSum SumFigure(const std::vector<CBackupCandidates::Entry>& entries, BackupFigure which)
{
    FigureSum s;
    for (const auto& e : entries) {
        if (e.record.IsCancelled())
            continue;
        if (const auto v = FigureOf(e.record, which))
            s.sum += *v;
        else
            s.incomplete = true;
    }
    return s;
}

std::string FigureText(const std::optional<std::int64_t>& value)
{
    if (!value)
        return kNotSurveyedText;
    return GroupDigits(std::to_string(*value));
}

std::string SumText(const FigureSum& s)
{
    if (s.sum == 0)
        return s.incomplete ? kNotSurveyedText : "0";
    const std::string number = GroupDigits(std::to_string(s.sum));
    return s.incomplete ? "? " + number : number;
}

std::int64_t ParseFreeSpaceText(std::string_view text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            continue;
        const int digit = c - '0';
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

std::string FreeAfterBackupText(std::string_view freeSpaceText, const std::vector<CBackupCandidates::Entry>& entries)
{
    const FigureSum growth = SumFigure(entries, BackupFigure::Increment);
    if (growth.incomplete)
        return kNotSurveyedText;
    return GroupDigits(std::to_string(ParseFreeSpaceText(freeSpaceText) - growth.sum));
}

} // namespace morvane
