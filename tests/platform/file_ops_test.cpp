/*
 * Runs RunFileOperation end to end on real temporary trees: copying and moving, overwrite answers,
 * refusals, transfers across volumes, unreadable entries, mount boundaries and cancelling. The
 * small helpers check results with raw POSIX calls, so the checks never go through the code under
 * test. MakeRichTree builds a source with many entry kinds, modes and fixed times, and
 * ExpectRichCopy checks a copy of it entry by entry. Table-driven tests build a fresh TempDir for
 * each case, so the cases cannot see each other's leftovers.
 */
#include "platform/file_ops.h"
#include "common/path_utils.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::WriteText;

struct stat Lstat(const std::string& path)
{
    // Zero-initialised, so a failed lstat hands back zeros rather than garbage and the test goes
    // on to report each mismatch.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // Uses lstat, so a dangling symlink counts as existing; "dangling" in the rich tree depends on
    // that.
    return lstat(path.c_str(), &st) == 0;
}

void SetTimes(const std::string& path, long sec, long nsec)
{
    // The access time is set 100 seconds before the modification time with no nanoseconds, so
    // ExpectRichCopy can tell the two apart: plain.bin gets atime 999999900 and mtime
    // 1000000000.123456789.
    const struct timespec times[2] = {{sec - 100, 0}, {sec, nsec}};
    // AT_SYMLINK_NOFOLLOW stamps a symlink itself rather than its target, which the "link" entry
    // needs; the ASSERT only leaves this helper, not the calling test.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string ReadLink(const std::string& path)
{
    char buf[512];
    // readlink does not NUL-terminate, so the string is built from the returned length; a target
    // of 512 bytes or more would be cut short.
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("<none>") : std::string(buf, static_cast<std::size_t>(n));
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& path)
{
    std::vector<std::string> names;
    // If the folder cannot be opened the list is simply empty, and a comparison against expected
    // names fails instead of crashing.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir order is unspecified, so names are sorted before any comparison.
    std::sort(names.begin(), names.end());
    return names;
}

// A source tree with every kind of entry and attribute worth keeping.
void MakeRichTree(const std::string& a)
{
    MakeDirs(a + "/sub/deeper");
    WriteFile(a + "/plain.bin", 100000);
    WriteText(a + "/sub/text.txt", "hello");
    WriteFile(a + "/sub/deeper/empty", 0);
    WriteFile(a + "/ro.txt", 10);
    // A read-only file, checked later as mode 0100444.
    chmod((a + "/ro.txt").c_str(), 0444);
    WriteFile(a + "/tool", 10);
    // 04755 adds the set-user-ID bit, which the copy must keep.
    chmod((a + "/tool").c_str(), 04755);
    // A 64 MiB file that is almost all holes, checked later for size and allocated blocks.
    test::WriteSparseFile(a + "/sparse.img", 64 << 20);
    WriteText(std::string(a + "/n\xff\xfe.dat"), "odd");
    symlink("plain.bin", (a + "/link").c_str());
    // An absolute target that does not exist; the copy must keep the link as it is rather than
    // fail on it.
    symlink("/nonexistent/target", (a + "/dangling").c_str());
    mkfifo((a + "/pipe").c_str(), 0600);
    // mkfifo's mode is masked by the umask and chmod's is not, so the final mode 0620 is set
    // explicitly.
    chmod((a + "/pipe").c_str(), 0620);
    SetTimes(a + "/plain.bin", 1000000000, 123456789);
    SetTimes(a + "/ro.txt", 1100000000, 0);
    SetTimes(a + "/link", 1200000000, 5);
    // Folder times are set only after everything inside has been created, because adding an entry
    // changes the folder's modification time.
    chmod((a + "/sub/deeper").c_str(), 0750);
    SetTimes(a + "/sub/deeper", 1300000000, 7);
    // sub becomes 0555 last, after all of its children exist.
    chmod((a + "/sub").c_str(), 0555); // read-only folder: its contents still get in
    SetTimes(a + "/sub", 1400000000, 9);
}

void ExpectRichCopy(const std::string& a, const std::string& b)
{
    // In each row, a mode of 0 means the mode is not checked and an mtime of 0 means the times are
    // not checked.
    const struct {
        const char* rel;
        mode_t mode;
        long mtime;
        long nsec;
    } kept[] = {
        {"plain.bin", 0, 1000000000, 123456789},
        {"ro.txt", 0100444, 1100000000, 0},
        {"tool", 0104755, 0, 0},
        {"link", 0120777, 1200000000, 5},
        {"sub/deeper", 040750, 1300000000, 7},
        {"sub", 040555, 1400000000, 9},
        {"pipe", 010620, 0, 0},
    };
    for (const auto& k : kept) {
        const struct stat st = Lstat(b + "/" + k.rel);
        if (k.mode) {
            // Compares the type bits together with the permission and special bits; for example,
            // tool must be 0104755, a regular file with set-user-ID.
            EXPECT_EQ(st.st_mode & (S_IFMT | 07777), k.mode) << k.rel;
        }
        if (k.mtime) {
            EXPECT_EQ(st.st_mtim.tv_sec, k.mtime) << k.rel;
            EXPECT_EQ(st.st_mtim.tv_nsec, k.nsec) << k.rel;
            // Folders are skipped here because listing a folder moves its access time.
            if (!S_ISDIR(st.st_mode)) { // listing a folder moves its access time
                EXPECT_EQ(st.st_atim.tv_sec, k.mtime - 100) << k.rel;
            }
        }
    }
    // Contents last: reading moves the access times.
    for (const char* rel : {"plain.bin", "sub/text.txt", "sub/deeper/empty", "ro.txt", "tool",
                            "n\xff\xfe.dat"})
        EXPECT_EQ(ReadFile(b + "/" + rel), ReadFile(a + "/" + rel)) << rel;
    EXPECT_EQ(ReadLink(b + "/link"), "plain.bin");
    EXPECT_EQ(ReadLink(b + "/dangling"), "/nonexistent/target");
    // Sparseness is checked with lstat only, so the file's contents are never read.
    const struct stat sp = Lstat(b + "/sparse.img");
    EXPECT_EQ(sp.st_size, 64 << 20);
    // st_blocks counts 512-byte units, so under 1 MiB allocated for a 64 MiB size shows the holes
    // were not filled in.
    EXPECT_LT(sp.st_blocks * 512, 1 << 20) << "holes stay holes";
}

TEST(FileOps, CopyKeepsDataTimesPermissionsLinksAndSpecialFiles)
{
    TempDir dir;
    MakeRichTree(dir / "a");
    MakeDirs(dir / "out");
    std::vector<FileOpProgress> seen;
    FileOpOptions opt;
    opt.progress = [&](const FileOpProgress& p) { seen.push_back(p); };
    // ItemsInto places each listed source inside the given folder under its own name, so the copy
    // lands at out/a.
    const FileOpResult r = RunFileOperation(ItemsInto({dir / "a"}, dir / "out"), opt);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.errors.empty());
    // Three folders: a, sub and sub/deeper.
    EXPECT_EQ(r.foldersDone, 3u);
    // Ten non-folders, counting the two symlinks and the fifo as files.
    EXPECT_EQ(r.filesDone, 10u);
    ExpectRichCopy(dir / "a", dir / "out/a");
    ASSERT_FALSE(seen.empty());
    // 100000 + 5 + 0 + 10 + 10 + 64 MiB + 3 bytes in 13 entries.
    EXPECT_EQ(seen.back().bytesTotal, 100028u + (64u << 20));
    EXPECT_EQ(seen.back().bytesDone, seen.back().bytesTotal);
    // The 13 entries are the three folders plus the ten files.
    EXPECT_EQ(seen.back().entriesTotal, 13u);
    EXPECT_EQ(seen.back().entriesDone, 13u);
    // bytesDone must never go down from one callback to the next.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].bytesDone, seen[i - 1].bytesDone);
}

TEST(FileOps, EmptyListSucceedsWithoutTouchingAnything)
{
    // An empty item list with default options.
    const FileOpResult r = RunFileOperation({}, {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.filesDone + r.foldersDone, 0u);
}

// Three existing targets x, y, z, each answered in turn.
TEST(FileOps, OverwriteAnswersTable)
{
    using C = OverwriteChoice;
    const struct {
        const char* what;
        std::vector<C> answers;
        bool hasAsker;
        // after has one letter for each of x, y and z in that order.
        const char* after; // per target: N new, O old
        int asked;
        bool ok;
        bool cancelled;
        // skipped counts targets kept by an answer, not targets kept because of an error.
        unsigned skipped;
        std::size_t errors;
    } cases[] = {
        {"replace, skip, replace", {C::Replace, C::Skip, C::Replace}, true, "NON", 3, true, false, 1, 0},
        {"replace all asks once", {C::ReplaceAll}, true, "NNN", 1, true, false, 0, 0},
        {"skip all asks once", {C::SkipAll}, true, "OOO", 1, true, false, 3, 0},
        {"skip then replace all", {C::Skip, C::ReplaceAll}, true, "ONN", 2, true, false, 1, 0},
        {"cancel stops before anything else", {C::Skip, C::Cancel}, true, "OOO", 2, false, true, 1, 0},
        {"cancel after a replace keeps the replaced one", {C::Replace, C::Cancel}, true, "NOO", 2, false, true, 0, 0},
        {"nobody to ask: errors, targets kept", {}, false, "OOO", 0, false, false, 0, 3},
    };
    // Worked case "skip then replace all": x is asked and Skip keeps it old, y is asked and
    // ReplaceAll replaces it, z is replaced without asking, giving "ONN", 2 asked and 1 skipped.
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> sources;
        for (const char* n : {"x", "y", "z"}) {
            WriteText(dir / (std::string("src/") + n), std::string("new ") + n);
            WriteText(dir / (std::string("dst/") + n), std::string("old ") + n);
            chmod((dir / (std::string("dst/") + n)).c_str(), 0600);
            sources.push_back(dir / (std::string("src/") + n));
        }
        WriteText(dir / "src/w", "fresh"); // no conflict: copied whatever the answers
        sources.insert(sources.begin(), dir / "src/w");
        std::deque<C> answers(c.answers.begin(), c.answers.end());
        int asked = 0;
        FileOpOptions opt;
        if (c.hasAsker)
            opt.askOverwrite = [&](const OverwriteQuestion& q) {
                ++asked;
                // The question names the dst entry with the same last component as the source.
                EXPECT_EQ(q.target, dir / ("dst/" + PathLastComponent(q.source))) << c.what;
                EXPECT_FALSE(q.sourceIsFolder);
                // Running out of answers cancels, so a case that asks more than its table says
                // shows up as cancelled.
                if (answers.empty())
                    return C::Cancel;
                const C a = answers.front();
                answers.pop_front();
                return a;
            };
        // Without an asker (the last row), every conflict becomes an error and no target is
        // replaced.
        const FileOpResult r = RunFileOperation(ItemsInto(sources, dir / "dst"), opt);
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.cancelled, c.cancelled) << c.what;
        EXPECT_EQ(r.skipped, c.skipped) << c.what;
        EXPECT_EQ(r.errors.size(), c.errors) << c.what;
        EXPECT_EQ(ReadFile(dir / "dst/w"), "fresh") << c.what;
        for (int i = 0; i < 3; ++i) {
            const std::string n(1, "xyz"[i]);
            EXPECT_EQ(ReadFile(dir / ("dst/" + n)), (c.after[i] == 'N' ? "new " : "old ") + n) << c.what << " " << n;
        }
        // No temporary file is left behind.
        std::vector<std::string> left;
        // Only the four expected names may remain in dst, whatever the answers were.
        for (const char* n : {"w", "x", "y", "z"})
            left.push_back(n);
        EXPECT_EQ(Names(dir / "dst"), left) << c.what;
    }
}

TEST(FileOps, RefusalsAndTypeClashesTable)
{
    // Extra setup for each case: a hard link h to a/f, a symlink toB to a/b, or a file already at
    // out/a.
    enum Setup { None, HardLink, LinkToSub, FileNamedA };
    const struct {
        const char* what;
        FileOpMode mode;
        const char* source;
        const char* target;
        Setup setup;
        bool ok;
        FileOpErrorKind kind;
    } cases[] = {
        {"file onto itself", FileOpMode::Copy, "a/f", "a/f", None, false, FileOpErrorKind::OntoItself},
        {"file onto a hard link of itself", FileOpMode::Copy, "a/f", "h", HardLink, false, FileOpErrorKind::OntoItself},
        {"move onto a hard link of itself", FileOpMode::Move, "a/f", "h", HardLink, false, FileOpErrorKind::OntoItself},
        {"folder onto itself", FileOpMode::Copy, "a", "a", None, false, FileOpErrorKind::OntoItself},
        {"folder into itself", FileOpMode::Copy, "a", "a/a", None, false, FileOpErrorKind::IntoItself},
        {"folder into its subfolder", FileOpMode::Copy, "a", "a/b/c/a", None, false, FileOpErrorKind::IntoItself},
        {"folder into its subfolder through a link", FileOpMode::Copy, "a", "toB/a", LinkToSub, false,
         FileOpErrorKind::IntoItself},
        {"move folder into its subfolder", FileOpMode::Move, "a", "a/b/a", None, false, FileOpErrorKind::IntoItself},
        {"folder onto a file", FileOpMode::Copy, "a", "out/a", FileNamedA, false, FileOpErrorKind::TypeClash},
        {"file onto a folder", FileOpMode::Copy, "a/f", "a/b/c", None, false, FileOpErrorKind::TypeClash},
        {"missing source", FileOpMode::Copy, "nothing", "out/nothing", None, false, FileOpErrorKind::System},
        {"a sibling that shares the prefix is fine", FileOpMode::Copy, "a", "a2/a", None, true,
         FileOpErrorKind::System},
    };
    // Each case gets the same fresh layout: a/f, a/b/g, a/b/c, a2 and out.
    for (const auto& c : cases) {
        TempDir dir;
        MakeDirs(dir / "a/b/c");
        MakeDirs(dir / "a2");
        MakeDirs(dir / "out");
        WriteText(dir / "a/f", "data");
        WriteText(dir / "a/b/g", "deep");
        if (c.setup == HardLink) {
            // h shares a/f's inode, so "onto itself" has to be found by file identity rather than
            // by comparing paths.
            ASSERT_EQ(link((dir / "a/f").c_str(), (dir / "h").c_str()), 0);
        }
        if (c.setup == LinkToSub) {
            // toB/a resolves to a/b/a, inside the source, although its path text does not start
            // with a.
            ASSERT_EQ(symlink((dir / "a/b").c_str(), (dir / "toB").c_str()), 0);
        }
        if (c.setup == FileNamedA)
            WriteText(dir / "out/a", "a file");
        FileOpOptions opt;
        opt.mode = c.mode;
        // Replacing everything is always answered, so these refusals cannot come from an overwrite
        // question.
        opt.askOverwrite = [](const OverwriteQuestion&) { return OverwriteChoice::ReplaceAll; };
        // A single item with an explicit source and target, rather than one built by ItemsInto.
        const FileOpResult r = RunFileOperation({{dir / c.source, dir / c.target}}, opt);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (!c.ok) {
            ASSERT_EQ(r.errors.size(), 1u) << c.what;
            EXPECT_EQ(r.errors[0].kind, c.kind) << c.what;
            // Every error kind in the table has a non-empty description.
            EXPECT_FALSE(DescribeFileOpError(r.errors[0]).empty());
        }
        // Nothing was lost or written into the source.
        EXPECT_EQ(ReadFile(dir / "a/f"), "data") << c.what;
        EXPECT_EQ(ReadFile(dir / "a/b/g"), "deep") << c.what;
        EXPECT_FALSE(Exists(dir / "a/a")) << c.what;
        EXPECT_FALSE(Exists(dir / "a/b/a")) << c.what;
        EXPECT_FALSE(Exists(dir / "a/b/c/a")) << c.what;
        if (c.setup == FileNamedA) {
            EXPECT_EQ(ReadFile(dir / "out/a"), "a file");
        }
    }
}

TEST(FileOps, MoveOnOneVolumeRenamesAndMergesLeavingSkippedEntries)
{
    TempDir dir;
    WriteText(dir / "src/keep/one", "1");
    WriteText(dir / "src/keep/two", "2");
    WriteText(dir / "src/keep/sub/three", "3");
    WriteText(dir / "dst/keep/two", "old 2");
    WriteText(dir / "src/whole/x", "x");
    const ino_t wholeIno = Lstat(dir / "src/whole").st_ino;
    FileOpOptions opt;
    opt.mode = FileOpMode::Move;
    int asked = 0;
    // The only conflict is dst/keep/two, and it is skipped.
    opt.askOverwrite = [&](const OverwriteQuestion& q) {
        ++asked;
        EXPECT_EQ(q.target, dir / "dst/keep/two");
        return OverwriteChoice::Skip;
    };
    const FileOpResult r =
        RunFileOperation(ItemsInto({dir / "src/keep", dir / "src/whole"}, dir / "dst"), opt);
    // A skip is not a failure: ok stays true.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.skipped, 1u);
    EXPECT_EQ(ReadFile(dir / "dst/keep/one"), "1");
    EXPECT_EQ(ReadFile(dir / "dst/keep/two"), "old 2");
    EXPECT_EQ(ReadFile(dir / "dst/keep/sub/three"), "3");
    // src/keep must therefore still exist, since it still holds the skipped file, while its
    // emptied subfolder sub is removed.
    EXPECT_EQ(ReadFile(dir / "src/keep/two"), "2") << "the skipped file stays where it was";
    EXPECT_FALSE(Exists(dir / "src/keep/one"));
    EXPECT_FALSE(Exists(dir / "src/keep/sub"));
    EXPECT_FALSE(Exists(dir / "src/whole"));
    EXPECT_EQ(Lstat(dir / "dst/whole").st_ino, wholeIno) << "a plain rename, not a copy";
}

TEST(FileOps, AcrossVolumesCopyAndMoveKeepEverything)
{
    TempDir dir;
    const std::string mnt = dir / "mnt";
    MakeDirs(mnt);
    MakeRichTree(dir / "a");
    MakeRichTree(dir / "m");
    MakeRichTree(dir / "ref"); // what "m" held, for comparison after the move
    // The body returns a string of failures, or "SKIP" when the tmpfs cannot be mounted, and the
    // outcome is checked outside it.
    const std::string failures = test::RunWithPrivateMounts([&] {
        std::string failures;
        if (mount("morvane-test", mnt.c_str(), "tmpfs", 0, "size=200m") != 0)
            return std::string("SKIP");
        FileOpOptions opt;
        FileOpResult r = RunFileOperation(ItemsInto({dir / "a"}, mnt), opt);
        CHILD_CHECK(r.ok);
        CHILD_CHECK(r.errors.empty());
        CHILD_CHECK(ReadFile(mnt + "/a/plain.bin") == ReadFile(dir / "a/plain.bin"));
        // The same options are reused, switched to Move.
        opt.mode = FileOpMode::Move;
        r = RunFileOperation(ItemsInto({dir / "m"}, mnt), opt);
        CHILD_CHECK(r.ok);
        CHILD_CHECK(!Exists(dir / "m"));
        CHILD_CHECK(ReadFile(mnt + "/m/sub/text.txt") == "hello");
        CHILD_CHECK(ReadLink(mnt + "/m/link") == "plain.bin");
        struct stat st {};
        // Folder times, file modes and nanosecond times all survive a move across volumes.
        CHILD_CHECK(lstat((mnt + "/m/sub/deeper").c_str(), &st) == 0 && st.st_mtim.tv_sec == 1300000000);
        CHILD_CHECK(lstat((mnt + "/m/ro.txt").c_str(), &st) == 0 && (st.st_mode & 07777) == 0444);
        CHILD_CHECK(lstat((mnt + "/m/plain.bin").c_str(), &st) == 0 && st.st_mtim.tv_nsec == 123456789);
        // The way back onto the first volume, over what is there.
        opt.askOverwrite = [](const OverwriteQuestion&) { return OverwriteChoice::ReplaceAll; };
        // A single file moves back across volumes onto an existing file; ReplaceAll lets it
        // replace plain.bin.
        r = RunFileOperation({{mnt + "/m/sub/text.txt", dir / "a/plain.bin"}}, opt);
        CHILD_CHECK(r.ok);
        CHILD_CHECK(ReadFile(dir / "a/plain.bin") == "hello");
        CHILD_CHECK(!Exists(mnt + "/m/sub/text.txt"));
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

TEST(FileOps, UnreadableEntriesAreNamedTheRestIsCopiedNothingHalfWritten)
{
    TempDir dir;
    WriteText(dir / "a/ok1", "1");
    WriteText(dir / "a/secret", "s");
    // Mode 0 makes the file unreadable to the unprivileged body.
    chmod((dir / "a/secret").c_str(), 0);
    WriteText(dir / "a/ok2", "2");
    MakeDirs(dir / "a/closed");
    WriteText(dir / "a/closed/inner", "i");
    // Mode 0 on the folder means its listing fails, so inner can never be reached.
    chmod((dir / "a/closed").c_str(), 0);
    WriteText(dir / "old/secret", "precious");
    MakeDirs(dir / "out");
    // These folders are opened to everyone so that the unprivileged body can create and replace
    // entries in them.
    chmod(dir.Path().c_str(), 0777);
    chmod((dir / "a").c_str(), 0777);
    chmod((dir / "out").c_str(), 0777);
    chmod((dir / "old").c_str(), 0777);
    chmod((dir / "old/secret").c_str(), 0666);
    const int status = test::RunUnprivileged([&] {
        FileOpResult r = RunFileOperation(ItemsInto({dir / "a"}, dir / "out"), {});
        // Exactly two errors, one for secret and one for closed; ok1 and ok2 are still copied and
        // no partial secret appears.
        bool good = !r.ok && r.errors.size() == 2 && ReadFile(dir / "out/a/ok1") == "1" &&
                    ReadFile(dir / "out/a/ok2") == "2" && !Exists(dir / "out/a/secret");
        for (const auto& e : r.errors)
            good = good && e.kind == FileOpErrorKind::System && e.code == EACCES &&
                   (e.path == dir / "a/secret" || e.path == dir / "a/closed");
        // Replacing with an unreadable file keeps the old one, and no temporary file.
        FileOpOptions opt;
        opt.askOverwrite = [](const OverwriteQuestion&) { return OverwriteChoice::Replace; };
        // Replacing is answered, but the source cannot be read, so the old content and the
        // folder's single entry must stay.
        r = RunFileOperation(ItemsInto({dir / "a/secret"}, dir / "old"), opt);
        good = good && !r.ok && ReadFile(dir / "old/secret") == "precious" &&
               Names(dir / "old") == std::vector<std::string>{"secret"};
        return good;
    });
    // Gives a/closed back a usable mode once the unprivileged body has finished.
    chmod((dir / "a/closed").c_str(), 0755);
    EXPECT_EQ(status, 0);
}

TEST(FileOps, FoldersOnOtherMountsBelowTheMountRootAreMadeEmpty)
{
    TempDir dir;
    const std::string src = dir / "src";
    WriteFile(src + "/a/keep.bin", 3000);
    WriteFile(src + "/a/plain/x", 5);
    MakeDirs(src + "/a/tm");    // a tmpfs goes here
    MakeDirs(src + "/a/bound"); // a bind mount of the same file system here
    // This file sits below the bind mount point and is hidden once the mount is in place, so no
    // case may copy it.
    WriteFile(src + "/a/bound/under", 7); // hidden by the bind mount
    WriteFile(dir / "other/bound.bin", 11);
    MakeDirs(src + "/top");     // a tmpfs, itself an item (as the root's entries are)
    const std::string failures = test::RunWithPrivateMounts([&] {
        std::string failures;
        if (mount("morvane-tm", (src + "/a/tm").c_str(), "tmpfs", 0, "size=8m") != 0
            || mount("morvane-top", (src + "/top").c_str(), "tmpfs", 0, "size=8m") != 0
            || mount((dir / "other").c_str(), (src + "/a/bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("SKIP");
        WriteFile(src + "/a/tm/inside.bin", 100000);
        WriteFile(src + "/top/inside.bin", 200000);
        chmod((src + "/a/tm").c_str(), 0750);
        struct Case {
            const char* name;
            FileOpItem item;
            std::vector<std::string> present; // relative to the target
            std::vector<std::string> emptyFolders;
            std::vector<std::string> absent;
            std::uint64_t bytesTotal;
        };
        const Case cases[] = {
            {"mount root = source", {src + "/a", dir / "o1/a", src + "/a"},
             {"keep.bin", "plain/x"}, {"tm", "bound"}, {"tm/inside.bin", "bound/bound.bin", "bound/under"},
             3000 + 5},
            {"no mount root: everything", {src + "/a", dir / "o2/a"},
             {"keep.bin", "plain/x", "tm/inside.bin", "bound/bound.bin"}, {}, {"bound/under"},
             3000 + 5 + 100000 + 11},
            {"an item that is a mount point below its mount root", {src + "/top", dir / "o3/top", src},
             {}, {""}, {"inside.bin"}, 0},
            {"an item that is its own mount root", {src + "/top", dir / "o4/top", src + "/top"},
             {"inside.bin"}, {}, {}, 200000},
        };
        for (const Case& c : cases) {
            // Each case's target parent is created first, because the item names its target
            // directly.
            MakeDirs(PathParent(c.item.target));
            FileOpOptions opt;
            std::uint64_t total = 0;
            // Only the last reported total is kept, and it is compared with the expected
            // bytesTotal.
            opt.progress = [&](const FileOpProgress& p) { total = p.bytesTotal; };
            const FileOpResult r = RunFileOperation({c.item}, opt);
            if (!r.ok)
                failures += std::string(c.name) + ": failed\n";
            for (const auto& rel : c.present)
                if (!Exists(PathJoin(c.item.target, rel)))
                    failures += std::string(c.name) + ": missing " + rel + "\n";
            for (const auto& rel : c.emptyFolders) {
                // An empty relative path stands for the item's target itself.
                const std::string p = rel.empty() ? c.item.target : PathJoin(c.item.target, rel);
                struct stat st {};
                if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !Names(p).empty())
                    failures += std::string(c.name) + ": not an empty folder: " + rel + "\n";
            }
            for (const auto& rel : c.absent)
                if (Exists(PathJoin(c.item.target, rel)))
                    failures += std::string(c.name) + ": copied " + rel + "\n";
            if (total != c.bytesTotal)
                failures += std::string(c.name) + ": progress total " + std::to_string(total) + "\n";
        }
        // The empty folder keeps the mount point's own permissions.
        struct stat st {};
        CHILD_CHECK(lstat((dir / "o1/a/tm").c_str(), &st) == 0 && (st.st_mode & 07777) == 0750);
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

TEST(FileOps, CancelStopsMidFileAndRemovesThePart)
{
    TempDir dir;
    // 40 MiB, so the copy reports progress before the file is finished.
    WriteFile(dir / "a/big", 40u << 20);
    WriteFile(dir / "a/later", 10);
    MakeDirs(dir / "out");
    // The operation reads this flag through a pointer, so it has to outlive the call.
    std::atomic<bool> cancel{false};
    FileOpOptions opt;
    opt.cancel = &cancel;
    int calls = 0;
    opt.progress = [&](const FileOpProgress& p) {
        ++calls;
        // The first report with any bytes done asks to cancel, which lands mid-file.
        if (p.bytesDone > 0)
            cancel = true;
    };
    const FileOpResult r = RunFileOperation(ItemsInto({dir / "a/big", dir / "a/later"}, dir / "out"), opt);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // The partial big is removed and later is never started.
    EXPECT_FALSE(Exists(dir / "out/big"));
    EXPECT_FALSE(Exists(dir / "out/later"));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(r.bytesDone, 0u) << "the removed part is not reported as copied";
    EXPECT_EQ(r.filesDone, 0u);
}

} // namespace
} // namespace morvane
