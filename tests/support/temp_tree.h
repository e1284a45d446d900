#pragma once
// Fixture trees in temporary folders, and running a piece of a test without
// root's privileges.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvane::test {

// A fresh folder below $TMPDIR (default /tmp), removed with everything in it
// when the object goes (permissions restored first).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // `rel` joined to the folder.
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// Points HOME at `home` (created) and unsets XDG_DATA_HOME while it lives, so
// that the trash and other per-user data land in a folder of the test's own;
// both are restored when it goes.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home);
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::string m_oldHome, m_oldXdg;
    bool m_hadHome = false, m_hadXdg = false;
};

// Creates `path` and its missing parents.
void MakeDirs(const std::string& path);
// Writes a file of `size` bytes (pattern bytes). Missing parents are made.
void WriteFile(const std::string& path, std::uint64_t size);
void WriteText(const std::string& path, const std::string& text);
// A sparse file of `size` bytes that occupies (almost) nothing.
void WriteSparseFile(const std::string& path, std::uint64_t size);
std::string ReadFile(const std::string& path);
// The names in folder `dir`, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& dir);
// Removes a tree (fd-relative, works for very deep trees).
void RemoveTree(const std::string& path);

// Runs `body` in a child process with the user and group "nobody" (65534)
// when the test runs as root, else as the current user. Returns the child's
// exit status (0 = body returned true).
int RunUnprivileged(const std::function<bool()>& body);

// What another process writes into the FIFO `fifo` until it closes it. The
// wait is bounded (a minute) so that a writer that never comes fails the
// test instead of hanging it.
std::string ReadFromFifo(const std::string& fifo);
bool IsRoot();

} // namespace morvane::test
