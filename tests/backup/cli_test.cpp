// The backup simulation on the command line: figures, table, CSV and exit
// statuses, on real trees; the program itself for the exit statuses.
#include "backup/backup_cli.h"
#include "support/private_mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::RunWithPrivateMounts;
using test::TempDir;
using test::WriteFile;

struct CliRun {
    int status = -1;
    std::string out, err;
};

CliRun Backup(const std::vector<std::string>& args, const std::string& cwd)
{
    std::ostringstream out, err;
    CliRun r;
    r.status = RunBackupCommand(args, cwd, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::int64_t StatSize(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Rounds up to `c` by counting whole clusters one at a time.
std::int64_t Clusters(std::int64_t length, std::int64_t c)
{
    std::int64_t total = 0;
    while (total < length)
        total += c;
    return total;
}

TEST(BackupCommand, TableAndCsvOnTmpfsVolumes)
{
    if (sysconf(_SC_PAGESIZE) != 4096)
        GTEST_SKIP() << "figures worked out for 4,096-byte tmpfs clusters";
    TempDir dir;
    MakeDirs(dir / "src");
    MakeDirs(dir / "dst");
    const std::string failures = RunWithPrivateMounts([&] {
        std::string failures;
        if (mount("m-src", (dir / "src").c_str(), "tmpfs", 0, "size=8m") != 0
            || mount("m-dst", (dir / "dst").c_str(), "tmpfs", 0, "size=4m") != 0)
            return std::string("SKIP");
        WriteFile(dir / "src/a/x", 1);
        WriteFile(dir / "src/a/sub/b", 5000);
        WriteFile(dir / "src/f,g", 10);
        WriteFile(dir / "dst/a/x", 8192); // replaced by 1 byte
        const CliRun r = Backup({"--backup-to=dst", "--overwrite-check", "src/a", "./src/f,g"}, dir.Path());
        CHILD_CHECK(r.status == 0);
        CHILD_CHECK(r.err.empty());
        // 4 MiB volume, two clusters used by dst/a/x (and none by the folder).
        const std::string expected = "ﾊﾟｽ名      候補    ｻｲｽﾞ  ｺﾋﾟｰ先でのｻｲｽﾞ  ｺﾋﾟｰ先の増分\n"
                                     "src/a      ○    12,288          12,288         4,096\n"
                                     "./src/f,g  ○     4,096           4,096         4,096\n"
                                     "合計             16,384          16,384         8,192\n"
                                     "\n"
                                     "ﾊﾞｯｸｱｯﾌﾟ先: dst\n"
                                     "ｸﾗｽﾀｻｲｽﾞ: 4,096\n"
                                     "全容量: 4,194,304\n"
                                     "空き容量: 4,186,112\n"
                                     "ﾊﾞｯｸｱｯﾌﾟ後の空き: 4,177,920\n";
        CHILD_CHECK(r.out == expected);
        if (r.out != expected)
            failures += r.out;

        const CliRun csv = Backup({"--backup-to", "dst", "--dest-cluster-size=512", "--csv=out.csv", "src/a",
                                "./src/f,g", "--full-source-paths"},
                               dir.Path());
        CHILD_CHECK(csv.status == 0);
        CHILD_CHECK(ReadFile(dir / "out.csv")
                    == "ﾊﾟｽ名,候補,ｻｲｽﾞ,ｺﾋﾟｰ先でのｻｲｽﾞ,ｺﾋﾟｰ先の増分\r\n"
                       "src/a,○,12288,5632,5632\r\n"
                       "\"./src/f,g\",○,4096,512,512\r\n"
                       "合計,,16384,6144,6144\r\n");
        CHILD_CHECK(csv.out.find("ｸﾗｽﾀｻｲｽﾞ: 512\n") != std::string::npos);

        // Standard output takes the CSV alone.
        const CliRun toStdout = Backup({"--backup-to=dst", "--csv=-", "src/a"}, dir.Path());
        CHILD_CHECK(toStdout.status == 0);
        CHILD_CHECK(toStdout.out == "ﾊﾟｽ名,候補,ｻｲｽﾞ,ｺﾋﾟｰ先でのｻｲｽﾞ,ｺﾋﾟｰ先の増分\r\n"
                                    "src/a,○,12288,12288,12288\r\n合計,,12288,12288,12288\r\n");
        return failures;
    });
    if (failures == "SKIP")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(failures, "");
}

TEST(BackupCommand, FiguresAgainstStatOfTheFiles)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::uint64_t>> files{
        {"t/a", 0}, {"t/b", 1}, {"t/c/d", 511}, {"t/c/e", 512}, {"t/c/f/g", 513}, {"t/h", 70000}};
    for (const auto& [name, size] : files)
        WriteFile(dir / name, size);
    std::int64_t at512 = 0, at32k = 0;
    for (const auto& f : files) {
        at512 += Clusters(StatSize(dir / f.first), 512);
        at32k += Clusters(StatSize(dir / f.first), 32768);
    }
    for (const auto& [cluster, expected] : {std::pair{512, at512}, std::pair{32768, at32k}}) {
        const CliRun r = Backup({"--backup-to=" + dir.Path(), "--csv=-", "--dest-cluster-size=" + std::to_string(cluster),
                              dir / "t"},
                             "/");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string row = dir / "t" + ",○,";
        const auto at = r.out.find(row);
        ASSERT_NE(at, std::string::npos) << r.out;
        std::istringstream fields(r.out.substr(at + row.size()));
        std::int64_t size = 0, atDest = 0, growth = 0;
        char comma = 0;
        fields >> size >> comma >> atDest >> comma >> growth;
        EXPECT_EQ(atDest, expected) << cluster;
        EXPECT_EQ(growth, expected) << cluster;
    }
}

TEST(BackupCommand, ExitStatuses)
{
    TempDir dir;
    MakeDirs(dir / "src/a");
    MakeDirs(dir / "dst");
    WriteFile(dir / "plain", 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errPart;
    };
    const Case cases[] = {
        {{"--backup-to=dst", "src/a"}, 0, ""},
        {{"--backup-to=dst"}, 2, "no SOURCE"},
        {{"src/a", "--overwrite-check"}, 2, "--backup-to=DEST is missing"},
        {{"--backup-to="}, 2, "empty"},
        {{"--backup-to=dst", "--backup-to=dst", "src/a"}, 2, "only one"},
        {{"--backup-to=dst", "--dest-cluster-size=0", "src/a"}, 2, "invalid cluster size"},
        {{"--backup-to=dst", "--dest-cluster-size=4k", "src/a"}, 2, "invalid cluster size"},
        {{"--backup-to=dst", "--dest-cluster-size"}, 2, "needs a value"},
        {{"--backup-to=dst", "--bogus", "src/a"}, 2, "unknown option"},
        {{"--backup-to=dst", "--overwrite-check=yes", "src/a"}, 2, "takes no value"},
        {{"--backup-to=dst", "src", "src/a"}, 2, "親子関係"},
        {{"--backup-to=dst", "src/a", "src/a/"}, 2, "親子関係"},
        {{"--backup-to=dst", "--csv=", "src/a"}, 2, "--csv"},
        {{"--backup-to=missing", "src/a"}, 1, "cannot be measured"},
        {{"--backup-to=missing", "--dest-cluster-size=4096", "src/a"}, 1, "cannot be measured"},
        {{"--backup-to=plain", "src/a"}, 1, "cannot be measured"},
        {{"--backup-to=dst", "--csv=no-such-folder/x/out.csv", "src/a"}, 1, "cannot write"},
        {{"--backup-to=dst", "src/none"}, 0, ""},
        {{"--backup-to=dst", "--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        const CliRun r = Backup(c.args, dir.Path());
        EXPECT_EQ(r.status, c.status) << c.args.back() << " " << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
    // Missing destination with a cluster size: the figures are still shown.
    const CliRun partial = Backup({"--backup-to=missing", "--dest-cluster-size=4096", "src/a"}, dir.Path());
    EXPECT_NE(partial.out.find("ﾊﾞｯｸｱｯﾌﾟ後の空き: 未調査\n"), std::string::npos) << partial.out;
}

TEST(BackupCommand, TheProgramReportsItsStatus)
{
    TempDir dir;
    MakeDirs(dir / "dst");
    WriteFile(dir / "src/x", 3);
    auto run = [&](std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir(dir.Path().c_str()) != 0)
                _exit(121);
            std::vector<char*> argv{const_cast<char*>(MORVANE_EXECUTABLE)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MORVANE_EXECUTABLE, argv.data());
            _exit(122);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run({"--backup-to=dst", "--csv=out.csv", "src"}), 0);
    EXPECT_EQ(ReadFile(dir / "out.csv").substr(0, 12), "ﾊﾟｽ名");
    EXPECT_EQ(run({"src", "--backup-to=dst", "--dest-cluster-size=x"}), 2);
    EXPECT_EQ(run({"--backup-to=none", "src"}), 1);
}

} // namespace
} // namespace morvane
