// File-manager entries: every file checked by its format's own reader
// (desktop-file-validate, GLib's key file), its command line run the way the
// file manager runs it (GLib's desktop launcher, GLib's shell splitter as
// Nemo uses it, the script executed as Nautilus does) on a folder whose path
// has blanks, quotes, '%' and Japanese letters; removal; the default
// program for folders left alone.
#include "platform/file_manager_entries.h"

#include "support/temp_tree.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WriteText;

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs argv[0] (searched in PATH) with exactly `env`, in `cwd`; standard
// output captured, standard error dropped.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd = "/")
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(pipeFds[0]);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> a, e;
        for (const auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        if (argv[0].find('/') == std::string::npos) {
            for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/local/bin/"})
                ::execve((std::string(dir) + argv[0]).c_str(), a.data(), e.data());
        }
        ::execve(argv[0].c_str(), a.data(), e.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    RunResult run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kPathVar = "PATH=/usr/local/bin:/usr/bin:/bin";

// GLib, loaded at run time: the same functions Nemo and GIO use.
struct GLib {
    void* lib = ::dlopen("libglib-2.0.so.0", RTLD_NOW);
    template <typename F>
    F fn(const char* name) const { return reinterpret_cast<F>(::dlsym(lib, name)); }

    // A key file's value as GLib reads it; nothing when the file does not load.
    std::optional<std::string> Value(const std::string& file, const char* group, const char* key) const
    {
        auto keyFileNew = fn<void* (*)()>("g_key_file_new");
        auto load = fn<int (*)(void*, const char*, int, void**)>("g_key_file_load_from_file");
        auto get = fn<char* (*)(void*, const char*, const char*, void**)>("g_key_file_get_string");
        auto keyFileFree = fn<void (*)(void*)>("g_key_file_free");
        auto gfree = fn<void (*)(void*)>("g_free");
        void* kf = keyFileNew();
        std::optional<std::string> result;
        if (load(kf, file.c_str(), 0, nullptr)) {
            if (char* v = get(kf, group, key, nullptr)) {
                result = v;
                gfree(v);
            }
        }
        keyFileFree(kf);
        return result;
    }
    std::string FileUri(const std::string& path) const
    {
        auto toUri = fn<char* (*)(const char*, const char*, void**)>("g_filename_to_uri");
        char* uri = toUri(path.c_str(), nullptr, nullptr);
        std::string s = uri ? uri : "";
        fn<void (*)(void*)>("g_free")(uri);
        return s;
    }
    // What Nemo does with a command line: split it as a shell would and run it.
    bool SpawnCommandLine(const std::string& commandLine) const
    {
        auto spawn = fn<int (*)(const char*, char**, char**, int*, void**)>("g_spawn_command_line_sync");
        int status = 0;
        return spawn(commandLine.c_str(), nullptr, nullptr, &status, nullptr) != 0;
    }
};

// A program that writes the arguments it gets, NUL-separated, to $REC_OUT.
std::string MakeRecorder(const std::string& folder)
{
    MakeDirs(folder);
    const std::string path = folder + "/rec";
    WriteText(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$REC_OUT\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> Recorded(const std::string& file)
{
    // The program runs detached from some launchers: wait until it wrote.
    for (int i = 0; i < 4000 && ::access(file.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> args;
    const std::string text = ReadFile(file);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ::unlink(file.c_str());
    return args;
}

// Every file below `root` with its contents (folders end in '/').
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& rel = "")
{
    std::map<std::string, std::string> all;
    DIR* dir = ::opendir((root + rel).c_str());
    if (!dir)
        return all;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string r = rel + "/" + name;
        struct stat st;
        ::lstat((root + r).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            all[r + "/"] = "";
            const auto below = Snapshot(root, r);
            all.insert(below.begin(), below.end());
        } else {
            all[r] = ReadFile(root + r);
        }
    }
    ::closedir(dir);
    return all;
}

std::string FindScript(const std::string& dataHome)
{
    const auto all = Snapshot(dataHome + "/nautilus/scripts");
    for (const auto& [name, text] : all)
        if (text.find("# Morvane file-manager entry: folder") != std::string::npos)
            return dataHome + "/nautilus/scripts" + name;
    return {};
}

struct EntriesFixture : ::testing::Test {
    TempDir tmp;
    GLib glib;
    std::string dataHome = tmp / "data home";
    // The clicked folder: blanks, both quotes, '%', Japanese letters.
    std::string clicked = tmp / "クリック 先/a 'b' \"c\" 100%F $x";
    std::string recOut = tmp / "rec.out";

    void SetUp() override
    {
        ASSERT_NE(glib.lib, nullptr) << "libglib-2.0 is needed to read the files as the file managers do";
        MakeDirs(clicked);
    }
    std::vector<std::string> Env() const { return {kPathVar, "HOME=" + tmp.Path(), "REC_OUT=" + recOut}; }
};

TEST_F(EntriesFixture, EveryFolderEntryHandsTheProgramExactlyTheClickedFolder)
{
    // The program itself lives in a folder with blanks, quotes and Japanese letters.
    const std::string program = MakeRecorder(tmp / "プログラム 'q' \"d\" dir");
    const EntryOutcome written = WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, dataHome);
    ASSERT_TRUE(written.Ok()) << written.failures.front();
    ASSERT_EQ(written.files.size(), 4u);
    const std::vector<std::string> expected = {"--", clicked};

    // Open With: validated, then started by GLib's desktop launcher.
    const std::string app = dataHome + "/applications/morvane-survey-folder.desktop";
    const RunResult validate = RunProgram({"desktop-file-validate", app}, Env());
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out, "");
    EXPECT_EQ(glib.Value(app, "Desktop Entry", "NoDisplay"), "true");
    EXPECT_EQ(RunProgram({"gio", "launch", app, clicked}, Env()).status, 0);
    EXPECT_EQ(Recorded(recOut), expected) << "Open With";

    // Dolphin: the action's Exec follows the same rules; run it through the
    // same launcher in an application entry of its own.
    const std::string dolphin = dataHome + "/kio/servicemenus/morvane-survey-folder.desktop";
    const auto dolphinExec = glib.Value(dolphin, "Desktop Action morvaneSurvey", "Exec");
    ASSERT_TRUE(dolphinExec);
    EXPECT_EQ(glib.Value(dolphin, "Desktop Entry", "MimeType"), "inode/directory;");
    struct stat st;
    ASSERT_EQ(::stat(dolphin.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "Dolphin ignores local service menus that are not executable";
    const std::string raw = ReadFile(dolphin);
    const std::string execLine = raw.substr(raw.rfind("\nExec=") + 1);
    const std::string probe = tmp / "probe.desktop";
    WriteText(probe, "[Desktop Entry]\nType=Application\nName=probe\n" + execLine);
    EXPECT_EQ(RunProgram({"gio", "launch", probe, clicked}, Env()).status, 0);
    EXPECT_EQ(Recorded(recOut), expected) << "Dolphin";

    // Nautilus: the script is executed with the selection as arguments, in
    // the folder shown, as an absolute or a relative name.
    const std::string script = FindScript(dataHome);
    ASSERT_EQ(script, dataHome + "/nautilus/scripts/容量調査");
    const std::string parent = clicked.substr(0, clicked.rfind('/'));
    const std::string leaf = clicked.substr(clicked.rfind('/') + 1);
    for (const std::string& arg : {clicked, leaf}) {
        EXPECT_EQ(RunProgram({script, arg}, Env(), parent).status, 0);
        EXPECT_EQ(Recorded(recOut), expected) << "Nautilus with " << arg;
    }

    // Nemo: %U becomes the folder's URI, then GLib splits the line as a shell would.
    const std::string nemo = dataHome + "/nemo/actions/morvane-survey-folder.nemo_action";
    const auto nemoExec = glib.Value(nemo, "Nemo Action", "Exec");
    ASSERT_TRUE(nemoExec);
    EXPECT_EQ(glib.Value(nemo, "Nemo Action", "Extensions"), "dir;");
    std::string line = *nemoExec;
    const std::size_t token = line.find("%U");
    ASSERT_NE(token, std::string::npos);
    line.replace(token, 2, glib.FileUri(clicked));
    setenv("REC_OUT", recOut.c_str(), 1);
    ASSERT_TRUE(glib.SpawnCommandLine(line));
    unsetenv("REC_OUT");
    const std::vector<std::string> nemoArgs = Recorded(recOut);
    ASSERT_EQ(nemoArgs.size(), 2u);
    EXPECT_EQ(nemoArgs[0], "--");
    EXPECT_EQ(LocalPathFromFileUri(nemoArgs[1]), clicked) << nemoArgs[1];
}

TEST_F(EntriesFixture, TheDriveEntryIsANemoActionShownOnMountPointsOnly)
{
    const std::string program = MakeRecorder(tmp / "bin");
    const EntryOutcome written = WriteFileManagerEntries(EntryTarget::Drive, "ドライブ調査", program, dataHome);
    ASSERT_TRUE(written.Ok());
    const std::string nemo = dataHome + "/nemo/actions/morvane-survey-drive.nemo_action";
    EXPECT_EQ(written.files, std::vector<std::string>{nemo});
    EXPECT_EQ(glib.Value(nemo, "Nemo Action", "Name"), "ドライブ調査");
    const auto conditions = glib.Value(nemo, "Nemo Action", "Conditions");
    ASSERT_TRUE(conditions);
    // Nemo runs "exec PROGRAM" with the selected paths and shows the action on success.
    ASSERT_EQ(conditions->rfind("exec ", 0), 0u);
    const std::string check = conditions->substr(5, conditions->find(';') - 5);
    EXPECT_EQ(RunProgram({check, "/"}, Env()).status, 0) << "/ is a mount point";
    EXPECT_NE(RunProgram({check, clicked}, Env()).status, 0) << "a plain folder is not";
    // Nothing for the folder menus.
    EXPECT_FALSE(Snapshot(dataHome).count("/applications/"));
}

TEST_F(EntriesFixture, TheRealProgramSurveysTheFolderItIsGiven)
{
    const EntryOutcome written = WriteFileManagerEntries(EntryTarget::Folder, "容量調査", MORVANE_EXECUTABLE, dataHome);
    ASSERT_TRUE(written.Ok());
    // Without a display the program prints its report, whose first line names the root.
    const std::vector<std::string> env = {kPathVar, "HOME=" + tmp.Path()};
    const RunResult launched = RunProgram({"gio", "launch", dataHome + "/applications/morvane-survey-folder.desktop", clicked}, env);
    EXPECT_EQ(launched.out.substr(0, launched.out.find('\n')).rfind("□ " + clicked + " ", 0), 0u) << launched.out;
    // The URI that Nemo hands over arrives as the same folder.
    const RunResult fromUri = RunProgram({MORVANE_EXECUTABLE, "--", glib.FileUri(clicked)}, env);
    EXPECT_EQ(fromUri.out.rfind("□ " + clicked + " ", 0), 0u) << fromUri.out;
}

TEST_F(EntriesFixture, WritingTwiceLeavesOneEntryWithTheSecondTitle)
{
    const std::string program = MakeRecorder(tmp / "bin");
    struct Case {
        const char* title;
        const char* shown;   // what the key file readers get
        const char* dolphin; // KDE doubles the accelerator mark
        const char* script;  // the Nautilus script's file name
    };
    const Case cases[] = {
        {"容量調査", "容量調査", "容量調査", "容量調査"},
        {"A & B", "A & B", "A && B", "A & B"},
        {" lead", " lead", " lead", " lead"},
        {"a/b", "a/b", "a/b", "a\xE2\x88\x95" "b"},
        {".hidden", ".hidden", ".hidden", "\xEF\xBC\x8E" "hidden"},
        {"back\\slash 100%", "back\\slash 100%", "back\\slash 100%", "back\\slash 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Folder, "first title", program, dataHome).Ok());
        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Folder, c.title, program, dataHome).Ok());
        EXPECT_EQ(glib.Value(dataHome + "/applications/morvane-survey-folder.desktop", "Desktop Entry", "Name"), c.shown);
        EXPECT_EQ(glib.Value(dataHome + "/kio/servicemenus/morvane-survey-folder.desktop",
                             "Desktop Action morvaneSurvey", "Name"),
                  c.dolphin);
        EXPECT_EQ(glib.Value(dataHome + "/nemo/actions/morvane-survey-folder.nemo_action", "Nemo Action", "Name"),
                  c.shown);
        const auto scripts = Snapshot(dataHome + "/nautilus/scripts");
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(scripts.begin()->first, std::string("/") + c.script);
        EXPECT_EQ(RunProgram({"desktop-file-validate", dataHome + "/applications/morvane-survey-folder.desktop"}, Env())
                      .status,
                  0);
        // No temporary files left behind anywhere.
        for (const auto& [name, text] : Snapshot(dataHome))
            EXPECT_EQ(name.find(".XXXXXX"), std::string::npos) << name;
        EXPECT_EQ(Snapshot(dataHome).size(), 4u + 7u) << "four files in seven folders";
    }
}

TEST_F(EntriesFixture, RemovalDeletesExactlyOurFilesAndLeavesTheFoldersAsTheyWere)
{
    const std::string program = MakeRecorder(tmp / "bin");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // files of others
        std::vector<std::string> emptyFolders;
    };
    const Case cases[] = {
        {"empty data folder", {}, {}},
        {"others' files beside ours",
         {{"applications/other.desktop", "[Desktop Entry]\nName=Other\n"},
          {"nautilus/scripts/My script", "#!/bin/sh\necho mine\n"},
          {"nautilus/scripts/容量調査 old", "#!/bin/sh\n# Morvane file-manager entry: folderish\n"},
          {"nemo/actions/other.nemo_action", "[Nemo Action]\n"},
          {"kio/servicemenus/other.desktop", "[Desktop Entry]\n"}},
         {}},
        {"empty folders of the user's own", {}, {"nemo/actions", "applications"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string data = home / "share";
        MakeDirs(data);
        for (const auto& [rel, text] : c.before)
            WriteText(data + "/" + rel, text);
        for (const std::string& rel : c.emptyFolders)
            MakeDirs(data + "/" + rel);
        const auto before = Snapshot(data);

        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, data).Ok());
        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Drive, "容量調査", program, data).Ok());
        // Removing one kind leaves the other as it is.
        const auto both = Snapshot(data);
        const EntryOutcome drive = RemoveFileManagerEntries(EntryTarget::Drive, data);
        EXPECT_TRUE(drive.Ok());
        EXPECT_EQ(drive.files, std::vector<std::string>{data + "/nemo/actions/morvane-survey-drive.nemo_action"});
        auto expected = both;
        expected.erase("/nemo/actions/morvane-survey-drive.nemo_action");
        EXPECT_EQ(Snapshot(data), expected);
        const EntryOutcome folder = RemoveFileManagerEntries(EntryTarget::Folder, data);
        EXPECT_TRUE(folder.Ok());
        EXPECT_EQ(folder.files.size(), 4u);
        EXPECT_EQ(Snapshot(data), before);
        // Removing what is not there changes nothing and is no failure.
        const EntryOutcome again = RemoveFileManagerEntries(EntryTarget::Folder, data);
        EXPECT_TRUE(again.Ok());
        EXPECT_TRUE(again.files.empty());
        EXPECT_EQ(Snapshot(data), before);
    }
}

TEST_F(EntriesFixture, FailuresAreReportedNotSwallowed)
{
    const std::string program = MakeRecorder(tmp / "bin");
    // A data folder that cannot exist: a file is where a folder should be.
    WriteText(tmp / "plain file", "x");
    const EntryOutcome blocked = WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, tmp / "plain file/share");
    EXPECT_FALSE(blocked.Ok());
    EXPECT_TRUE(blocked.files.empty());
    EXPECT_EQ(blocked.failures.size(), 4u);

    // A file of someone else under our name is neither replaced nor removed.
    const std::string foreign = dataHome + "/applications/morvane-survey-folder.desktop";
    WriteText(foreign, "[Desktop Entry]\nName=Not ours\n");
    const EntryOutcome partly = WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, dataHome);
    ASSERT_EQ(partly.failures.size(), 1u);
    EXPECT_EQ(partly.failures[0].rfind(foreign + ": ", 0), 0u);
    EXPECT_EQ(partly.files.size(), 3u);
    EXPECT_TRUE(RemoveFileManagerEntries(EntryTarget::Folder, dataHome).Ok());
    EXPECT_EQ(ReadFile(foreign), "[Desktop Entry]\nName=Not ours\n");

    // A program path that Nemo would take apart: that entry only is refused.
    const std::string percent = MakeRecorder(tmp / "50%F dir");
    const EntryOutcome nemo = WriteFileManagerEntries(EntryTarget::Drive, "容量調査", percent, dataHome);
    ASSERT_EQ(nemo.failures.size(), 1u);
    EXPECT_NE(nemo.failures[0].find("morvane-survey-drive.nemo_action"), std::string::npos);
    // Empty title, no program.
    EXPECT_FALSE(WriteFileManagerEntries(EntryTarget::Folder, "", program, dataHome).Ok());
    EXPECT_FALSE(WriteFileManagerEntries(EntryTarget::Folder, "t", "", dataHome).Ok());
}

TEST_F(EntriesFixture, AProgramPathWithPercentWorksWhereTheFormatAllowsIt)
{
    const std::string program = MakeRecorder(tmp / "50%F 日本 dir");
    const EntryOutcome written = WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, dataHome);
    ASSERT_EQ(written.files.size(), 3u) << "all but Nemo";
    const std::string app = dataHome + "/applications/morvane-survey-folder.desktop";
    EXPECT_EQ(RunProgram({"desktop-file-validate", app}, Env()).status, 0);
    EXPECT_EQ(RunProgram({"gio", "launch", app, clicked}, Env()).status, 0);
    EXPECT_EQ(Recorded(recOut), (std::vector<std::string>{"--", clicked}));
    EXPECT_EQ(RunProgram({FindScript(dataHome), clicked}, Env()).status, 0);
    EXPECT_EQ(Recorded(recOut), (std::vector<std::string>{"--", clicked}));
}

TEST_F(EntriesFixture, TheDefaultProgramForFoldersStaysWhatItWas)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> system; // below the system data folder
        std::vector<std::pair<std::string, std::string>> config; // below the user's config folder
    };
    const std::string fm = "[Desktop Entry]\nType=Application\nName=FM\nExec=fm %U\nMimeType=inode/directory;\n";
    const std::string other = "[Desktop Entry]\nType=Application\nName=Other\nExec=o %U\nMimeType=inode/directory;\n";
    const Case cases[] = {
        {"nothing installed", {}, {}},
        {"a file manager, no default set", {{"applications/fm.desktop", fm}}, {}},
        {"two, the system's default", {{"applications/fm.desktop", fm}, {"applications/other.desktop", other},
                                       {"applications/mimeapps.list", "[Default Applications]\ninode/directory=other.desktop\n"}},
         {}},
        {"the user's default", {{"applications/fm.desktop", fm}},
         {{"mimeapps.list", "[Default Applications]\ninode/directory=fm.desktop\n"}}},
    };
    const std::string program = MakeRecorder(tmp / "bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const auto& [rel, text] : c.system)
            WriteText(root / ("sys/" + rel), text);
        for (const auto& [rel, text] : c.config)
            WriteText(root / ("config/" + rel), text);
        MakeDirs(root / "sys");
        MakeDirs(root / "config");
        const std::vector<std::string> env = {kPathVar, "HOME=" + root.Path(), "XDG_DATA_HOME=" + (root / "data"),
                                              "XDG_DATA_DIRS=" + (root / "sys"), "XDG_CONFIG_HOME=" + (root / "config"),
                                              "XDG_CONFIG_DIRS=" + (root / "config")};
        const RunResult xdgBefore = RunProgram({"xdg-mime", "query", "default", "inode/directory"}, env);
        ASSERT_NE(xdgBefore.status, 127) << "xdg-mime (xdg-utils) is needed";
        const RunResult gioBefore = RunProgram({"gio", "mime", "inode/directory"}, env);
        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Folder, "容量調査", program, root / "data").Ok());
        ASSERT_TRUE(WriteFileManagerEntries(EntryTarget::Drive, "容量調査", program, root / "data").Ok());
        EXPECT_EQ(RunProgram({"xdg-mime", "query", "default", "inode/directory"}, env).out, xdgBefore.out);
        EXPECT_EQ(RunProgram({"gio", "mime", "inode/directory"}, env).out, gioBefore.out);
        // No association file was touched or made.
        EXPECT_FALSE(Snapshot(root / "data").count("/applications/mimeapps.list"));
        EXPECT_FALSE(Snapshot(root / "data").count("/applications/mimeinfo.cache"));
    }
}

TEST(FileManagerEntryText, DesktopExecArgumentsAndShellWords)
{
    const std::pair<const char*, const char*> exec[] = {
        {"/usr/bin/morvane", "/usr/bin/morvane"},
        {"/opt/my apps/morvane", "\"/opt/my apps/morvane\""},
        {"/a\"b", "\"/a\\\\\"b\""},          // \" in the quotes, its backslash doubled for the key file
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},          // a backslash: \\ in the quotes, each doubled again
        {"/100%/x", "/100%%/x"},
        {"/日本/x y", "\"/日本/x y\""},
        {"/it's", "\"/it's\""},
    };
    for (const auto& [in, out] : exec)
        EXPECT_EQ(DesktopExecArgument(in), out) << in;
    const std::pair<const char*, const char*> shell[] = {
        {"/a b", "'/a b'"}, {"/it's", "'/it'\\''s'"}, {"/$x`y`\"z\"", "'/$x`y`\"z\"'"}, {"", "''"}};
    for (const auto& [in, out] : shell)
        EXPECT_EQ(ShellQuoted(in), out) << in;
}

TEST(FileManagerEntryText, FileUrisBecomeLocalPaths)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"file:///a%20b", "/a b"},
        {"file://localhost/x", "/x"},
        {"FILE:///x", "/x"},
        {"file:///%E6%97%A5%E6%9C%AC", "/日本"},
        {"file:///a'b$c", "/a'b$c"},
        {"file:///100%25", "/100%"},
        {"file://otherhost/x", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"/plain/path", std::nullopt},
        {"file:relative", std::nullopt},
        {"http://host/x", std::nullopt},
    };
    for (const auto& [uri, path] : cases)
        EXPECT_EQ(LocalPathFromFileUri(uri), path) << uri;
}

TEST(FileManagerEntryText, AReplacedProgramIsFoundAtItsPath)
{
    struct Case {
        const char* link;
        std::vector<std::string> files;
        const char* path;
    };
    const Case cases[] = {
        {"/usr/bin/morvane", {"/usr/bin/morvane"}, "/usr/bin/morvane"},
        {"/usr/bin/morvane (deleted)", {"/usr/bin/morvane"}, "/usr/bin/morvane"},
        {"/usr/bin/morvane (deleted)", {}, "/usr/bin/morvane (deleted)"},
        // A program whose own name ends so, still there.
        {"/opt/x (deleted)", {"/opt/x (deleted)", "/opt/x"}, "/opt/x (deleted)"},
        {" (deleted)", {""}, " (deleted)"},
    };
    for (const Case& c : cases) {
        const auto isFile = [&](const std::string& p) {
            return std::find(c.files.begin(), c.files.end(), p) != c.files.end();
        };
        EXPECT_EQ(ExecutablePathFromLink(c.link, isFile), c.path) << c.link;
    }
}

TEST(FileManagerEntryText, DataHomeFollowsXdg)
{
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keepData = oldData ? oldData : "", keepHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(FileManagerDataHome(), "/data");
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(FileManagerDataHome(), "/home/u/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FileManagerDataHome(), "/home/u/.local/share");
    oldData ? setenv("XDG_DATA_HOME", keepData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
    EXPECT_FALSE(OwnExecutablePath().empty());
}

} // namespace
} // namespace morvane
