#include "platform/profile_store.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {
namespace {

// Runs each test with its own $XDG_CONFIG_HOME and puts the old value back.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldXdg = old;
        m_config = m_tmp / "config";
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldXdg)
            setenv("XDG_CONFIG_HOME", m_oldXdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Names in `folder`, to see that no temporary file is left behind.
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    names.push_back(n);
            }
            closedir(dir);
        }
        return names;
    }

    test::TempDir m_tmp;
    std::string m_config;
    std::optional<std::string> m_oldXdg;
};

Settings EveryValueChanged()
{
    Settings s;
    s.top = -12;
    s.left = 34;
    s.width = 1024;
    s.height = 768;
    s.splitterPos = 321;
    s.doOnStart = 1;
    s.largeColor = 0x00123456;
    s.smallColor = 0x00FFFFFF;
    s.largeTextColor = 0x000000FF;
    s.smallTextColor = 0xFFFFFFFF;
    s.baseUnit = 1;
    s.threshold = 25;
    s.orikaesi = 5;
    s.noShowFolder = 1;
    s.sortType = 1;
    s.dispByCluster = 0;
    s.showFileNumber = 0;
    s.showNetwork = 0;
    s.level1 = 2000000000;
    s.level2 = 1;
    s.dispUnitType = 4;
    s.extFiler = "  dolphin --select \"%1\"  ";
    s.bitOption1 = 3;
    s.font = {-24, 7, 700, 1, 128, 3, 2, 5, 49, "IPAGothic"};
    s.toolBarFont = {12, 0, 400, 0, 0, 1, 1, 1, 1, "Noto Sans CJK JP"};
    return s;
}

TEST_F(ProfileStoreTest, ConfigRootFollowsXdgConfigHome)
{
    EXPECT_EQ(ConfigRoot(), m_config + "/Brenak Soft");
    EXPECT_EQ(SettingsFilePath(), m_config + "/Brenak Soft/Morvane.ini");

    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", (m_tmp / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigRoot(), m_tmp / "home/.config/Brenak Soft");
    setenv("XDG_CONFIG_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(ConfigRoot(), m_tmp / "home/.config/Brenak Soft");
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(ProfileStoreTest, EmptyStoreIsAFirstStartWithDefaults)
{
    const Settings s = LoadSettings();
    Settings expected;
    expected.firstStart = true;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.splitterPos, 100);
    EXPECT_EQ(s.sortType, 2);
    EXPECT_EQ(s.font.faceName, "System");
    // Loading writes nothing.
    EXPECT_NE(access(m_config.c_str(), F_OK), 0);
}

TEST_F(ProfileStoreTest, StoredZeroWidthIsAFirstStart)
{
    test::WriteText(SettingsFilePath(), "[WinPos]\nWidth=0\nHeight=500\n");
    const Settings s = LoadSettings();
    EXPECT_TRUE(s.firstStart);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 500);

    test::WriteText(SettingsFilePath(), "[WinPos]\nWidth=640\n");
    EXPECT_FALSE(LoadSettings().firstStart);
    EXPECT_EQ(LoadSettings().width, 640);
}

TEST_F(ProfileStoreTest, EverySettingRoundTrips)
{
    const Settings saved = EveryValueChanged();
    ASSERT_TRUE(SaveSettings(saved));
    const Settings loaded = LoadSettings();
    EXPECT_EQ(loaded, saved);
    EXPECT_FALSE(loaded.firstStart);
    EXPECT_EQ(loaded.extFiler, saved.extFiler);
    EXPECT_EQ(loaded.smallTextColor, 0xFFFFFFFFu);
    EXPECT_EQ(Names(ConfigRoot()), std::vector<std::string>{"Morvane.ini"});

    // Saving the same settings again changes nothing.
    const std::string first = test::ReadFile(SettingsFilePath());
    ASSERT_TRUE(SaveSettings(saved));
    EXPECT_EQ(test::ReadFile(SettingsFilePath()), first);
}

TEST_F(ProfileStoreTest, FileLayoutKeysAndOrder)
{
    ASSERT_TRUE(SaveSettings(Settings{}));
    const std::string font = "Height=-19\r\nWidth=0\r\nWeight=400\r\nItalic=0\r\nCharSet=1\r\n"
                             "OutPrecision=0\r\nClipPrecision=0\r\nQuality=0\r\nPitch=0\r\n"
                             "FaceName=System\r\n";
    const std::string expected =
        "[WinPos]\r\nTop=0\r\nLeft=0\r\nHeight=480\r\nWidth=320\r\nSplitterPos=100\r\n\r\n"
        "[Option]\r\nDoOnStart=0\r\nLargeColor=255\r\nSmallColor=49152\r\nLargeTextColor=0\r\n"
        "SmallTextColor=0\r\nBaseUnit=0\r\nThreshold=10\r\nOrikaesi=0\r\nNoShowFolder=0\r\n"
        "SortType=2\r\nDispByCluster=1\r\nShowFileNumber=1\r\nShowNetwork=1\r\n"
        "Level1=50000000\r\nLevel2=10000000\r\nDispUnitType=0\r\nExtFiler=\r\nBitOption1=0\r\n\r\n"
        "[Font]\r\n" + font + "\r\n[ToolBarFont]\r\n" + font;
    EXPECT_EQ(test::ReadFile(SettingsFilePath()), expected);
}

TEST_F(ProfileStoreTest, ColoursAcceptHexAndDecimal)
{
    test::WriteText(SettingsFilePath(),
                    "[Option]\nLargeColor=0x0000FF00\nSmallColor=0XfF\nLargeTextColor=16711680\n"
                    "SmallTextColor=4294967295\n");
    const Settings s = LoadSettings();
    EXPECT_EQ(s.largeColor, 0x0000FF00u);
    EXPECT_EQ(s.smallColor, 0xFFu);
    EXPECT_EQ(s.largeTextColor, 0x00FF0000u);
    EXPECT_EQ(s.smallTextColor, 0xFFFFFFFFu);
}

TEST_F(ProfileStoreTest, DamagedFileReadsAsDefaults)
{
    std::string junk = "\x7f" "ELF\x01\x02\x00\x00garbage\xff\xfe\n";
    junk += std::string(2 * 1024 * 1024, 'A') + "\n";      // a very long line
    junk += "[WinPos\nTop\n=5\nLeft==\n[]\n[Option]]\nSortType=x\nLevel1=\n";
    const char zeros[] = "\0\0\0[Font]\0Height=1\n";
    junk += std::string(zeros, sizeof zeros - 1);
    junk += "[Option]\nThreshold=99999999999999\nBaseUnit = -\n\r\r\n[";
    test::WriteText(SettingsFilePath(), junk);
    const Settings s = LoadSettings();
    Settings expected;
    expected.firstStart = true;
    EXPECT_EQ(s, expected);

    // Saving over it works and the saved values read back.
    ASSERT_TRUE(SaveSettings(EveryValueChanged()));
    EXPECT_EQ(LoadSettings(), EveryValueChanged());
}

// Values that would overflow the arithmetic of window geometry, fonts and the
// drive bar come back within ranges the program computes with safely.
TEST_F(ProfileStoreTest, ExtremeValuesAreBroughtIntoRange)
{
    struct Case {
        const char* text;
        Settings expected;
    };
    auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"[WinPos]\nLeft=2147483647\nTop=0x7fffffff\nWidth=2147483647\nHeight=-2147483648\nSplitterPos=-5\n",
         with([](Settings& s) { s.left = 100000; s.top = 100000; s.width = 100000; s.height = 0; s.splitterPos = 0; })},
        {"[WinPos]\nLeft=-2147483648\nTop=-0x7fffffff\nWidth=-1\n",
         with([](Settings& s) { s.left = -100000; s.top = -100000; s.firstStart = true; })},
        {"[Font]\nHeight=2147483647\nWidth=2147483647\nWeight=-2147483647\n[ToolBarFont]\nHeight=-2147483647\n",
         with([](Settings& s) {
             s.firstStart = true;
             s.font.height = 1000;
             s.font.width = 1000;
             s.font.weight = 0;
             s.toolBarFont.height = -1000;
         })},
        {"[Option]\nThreshold=2147483647\nOrikaesi=-2147483648\nLevel1=-1\nLevel2=-2147483648\n"
         "SortType=99\nDispUnitType=-3\nBaseUnit=7\nDoOnStart=12\nBitOption1=-1\nShowNetwork=-9\n",
         with([](Settings& s) {
             s.firstStart = true;
             s.threshold = 100;
             s.orikaesi = 0;
             s.level1 = 0;
             s.level2 = 0;
             s.doOnStart = 1;
             s.bitOption1 = 3;
             s.showNetwork = 0;
         })},
    };
    for (const Case& c : cases) {
        test::WriteText(SettingsFilePath(), c.text);
        EXPECT_EQ(LoadSettings(), c.expected) << c.text;
    }
}

// A byte-order mark some editors put first is not part of the first line.
TEST_F(ProfileStoreTest, ByteOrderMarkIsIgnored)
{
    test::WriteText(SettingsFilePath(), "\xEF\xBB\xBF[WinPos]\r\nWidth=640\r\nTop=7\r\n");
    const Settings s = LoadSettings();
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.top, 7);
    EXPECT_FALSE(s.firstStart);
}

// A link whose file does not exist yet (a fresh dotfiles checkout): the file
// is made where the link points, the link stays.
TEST_F(ProfileStoreTest, SaveThroughADanglingRelativeLink)
{
    test::MakeDirs(ConfigRoot());
    test::MakeDirs(m_tmp / "dotfiles");
    const std::string real = m_tmp / "dotfiles/Morvane.ini";
    // From the settings folder (config/Brenak Soft) up two levels to the fixture.
    ASSERT_EQ(symlink("../../dotfiles/Morvane.ini", SettingsFilePath().c_str()), 0);
    ASSERT_TRUE(SaveSettings(EveryValueChanged()));
    struct stat st;
    ASSERT_EQ(lstat(SettingsFilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(LoadSettings(), EveryValueChanged());
    EXPECT_EQ(Names(m_tmp / "dotfiles"), std::vector<std::string>{"Morvane.ini"});
}

TEST_F(ProfileStoreTest, NonRegularOrHugeFileReadsAsDefaults)
{
    test::MakeDirs(SettingsFilePath()); // a folder where the file should be
    Settings expected;
    expected.firstStart = true;
    EXPECT_EQ(LoadSettings(), expected);
    EXPECT_FALSE(SaveSettings(Settings{})); // it is not ours to replace
}

TEST_F(ProfileStoreTest, SaveCreatesMissingFolders)
{
    setenv("XDG_CONFIG_HOME", (m_tmp / "deep/new/config").c_str(), 1);
    ASSERT_TRUE(SaveSettings(EveryValueChanged()));
    EXPECT_EQ(LoadSettings(), EveryValueChanged());
}

TEST_F(ProfileStoreTest, UnwritableFolderKeepsTheOldFile)
{
    const std::string path = SettingsFilePath();
    ASSERT_TRUE(SaveSettings(EveryValueChanged()));
    const std::string before = test::ReadFile(path);
    // Readable for everybody, writable by nobody but root.
    for (const std::string& p : {m_tmp.Path(), m_config, ConfigRoot()})
        ASSERT_EQ(chmod(p.c_str(), 0555), 0) << p;
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    const int status = test::RunUnprivileged([&] {
        Settings changed = EveryValueChanged();
        changed.top = 999;
        return !SaveSettings(changed) && LoadSettings() == EveryValueChanged();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_EQ(Names(ConfigRoot()), std::vector<std::string>{"Morvane.ini"});
    ASSERT_EQ(chmod(m_tmp.Path().c_str(), 0700), 0);
}

TEST_F(ProfileStoreTest, UnreadableFileIsNotOverwritten)
{
    const std::string path = SettingsFilePath();
    test::WriteText(path, "[Other]\nKeep=me\n");
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    for (const std::string& p : {m_tmp.Path(), m_config})
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    ASSERT_EQ(chmod(ConfigRoot().c_str(), 0777), 0);
    const int status = test::RunUnprivileged([&] { return !SaveSettings(Settings{}); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(test::ReadFile(path), "[Other]\nKeep=me\n");
}

TEST_F(ProfileStoreTest, SaveKeepsModeAndFollowsLinks)
{
    const std::string real = m_tmp / "dotfiles/Morvane.ini";
    test::WriteText(real, "[Mine]\nA=1\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    test::MakeDirs(ConfigRoot());
    ASSERT_EQ(symlink(real.c_str(), SettingsFilePath().c_str()), 0);

    ASSERT_TRUE(SaveSettings(EveryValueChanged()));
    struct stat st;
    ASSERT_EQ(lstat(SettingsFilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(LoadSettings(), EveryValueChanged());
    EXPECT_EQ(test::ReadFile(real).rfind("[Mine]\r\nA=1\r\n", 0), 0u);
}

TEST_F(ProfileStoreTest, SaveKeepsOtherSectionsAndKeysInOrder)
{
    test::WriteText(SettingsFilePath(),
                    "; my notes\n[Extra]\nzeta=1\nalpha=2\n\n[winpos]\nCustom=keep\nTOP=5\n"
                    "Top=6\n\n[Later]\nx=y\n");
    Settings s;
    s.top = 7;
    ASSERT_TRUE(SaveSettings(s));
    const std::string text = test::ReadFile(SettingsFilePath());
    EXPECT_EQ(text.rfind("; my notes\r\n[Extra]\r\nzeta=1\r\nalpha=2\r\n\r\n[winpos]\r\nCustom=keep\r\n"
                         "TOP=7\r\nTop=6\r\nLeft=0\r\nHeight=480\r\nWidth=320\r\nSplitterPos=100\r\n"
                         "\r\n[Later]\r\nx=y\r\n\r\n[Option]\r\n", 0),
              0u)
        << text;
    EXPECT_EQ(LoadSettings().top, 7);
}

TEST(IniFile, PrivateProfileReadingRules)
{
    IniFile ini;
    ini.Parse("top=1\n"
              "[Sec]\r\n"
              "  Key  =  value with blanks  \r\n"
              "key=second\n"
              "Quoted=\"  in quotes  \"\n"
              "Single='x'\n"
              "Mismatch=\"abc'\n"
              "Half=\"abc\n"
              "Empty=\n"
              "NoEquals\n"
              ";Comment=1\n"
              "  [ other ] trailing\n"
              "k=other\n"
              "[SEC]\n"
              "key=third\n"
              "Late=found\n");
    EXPECT_EQ(ini.Get("sec", "KEY"), "value with blanks");
    EXPECT_EQ(ini.Get("Sec", "Quoted"), "  in quotes  ");
    EXPECT_EQ(ini.Get("Sec", "Single"), "x");
    EXPECT_EQ(ini.Get("Sec", "Mismatch"), "\"abc'");
    EXPECT_EQ(ini.Get("Sec", "Half"), "\"abc");
    EXPECT_EQ(ini.Get("Sec", "Empty"), "");
    EXPECT_EQ(ini.Get("Sec", "NoEquals"), std::nullopt);
    EXPECT_EQ(ini.Get("Sec", ";Comment"), std::nullopt);
    EXPECT_EQ(ini.Get("Other", "k"), "other");
    EXPECT_EQ(ini.Get("Sec", "k"), std::nullopt);
    EXPECT_EQ(ini.Get("Sec", "Late"), "found");
    EXPECT_EQ(ini.Get("", "top"), std::nullopt);
    EXPECT_EQ(ini.Get("Missing", "Key"), std::nullopt);
}

TEST(IniFile, IntegersAsGetPrivateProfileInt)
{
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},     {" 42 ", 42},    {"-5", -5},      {"+7", 7},
        {"12abc", 12},  {"abc", -9},     {"", -9},        {"-", -9},
        {"0x1F", 31},   {"0XfF", 255},   {"0x", 0},       {"0xZ", 0},
        {"2147483647", 2147483647},      {"-2147483648", -2147483647 - 1},
        {"4294967295", -1},              {"99999999999", -9},
        {"\"12\"", 12}, {"1.5", 1},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.Parse(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini.GetInt("S", "K", -9), c.expected) << c.value;
    }
    IniFile empty;
    EXPECT_EQ(empty.GetInt("S", "K", 77), 77);
}

TEST(IniFile, WritingKeepsEverythingElse)
{
    IniFile ini;
    ini.Parse("# head\n[A]\nx=1\n  Y = 2 \n\n[B]\nz=3\n[a]\nx=dup\n");
    ini.Set("a", "Y", "20");          // changed in place, key spelling kept
    ini.Set("A", "new", "n");         // after the last entry of the first [A]
    ini.Set("C", "c", "  padded  ");  // a new section at the end
    ini.Set("B", "multi", "line1\nline2\r\n");
    EXPECT_EQ(ini.Text(),
              "# head\r\n[A]\r\nx=1\r\nY=20\r\nnew=n\r\n\r\n[B]\r\nz=3\r\nmulti=\"line1 line2  \"\r\n"
              "[a]\r\nx=dup\r\n\r\n[C]\r\nc=\"  padded  \"\r\n");
    EXPECT_EQ(ini.Get("C", "c"), "  padded  ");
    EXPECT_EQ(ini.Get("B", "multi"), "line1 line2  ");

    // Values that look quoted keep their quotes through a round trip.
    ini.Set("A", "q", "\"quoted\"");
    EXPECT_EQ(ini.Get("A", "q"), "\"quoted\"");

    IniFile fresh;
    fresh.Set("S", "k", "v");
    EXPECT_EQ(fresh.Text(), "[S]\r\nk=v\r\n");
}

TEST(IniFile, LoadReportsMissingFiles)
{
    test::TempDir tmp;
    IniFile ini;
    ini.Parse("[S]\nk=v\n");
    EXPECT_FALSE(ini.Load(tmp / "missing.ini"));
    EXPECT_EQ(ini.Text(), "");
    test::WriteText(tmp / "lf.ini", "[S]\nk=v");
    ASSERT_TRUE(ini.Load(tmp / "lf.ini"));
    EXPECT_EQ(ini.Get("s", "K"), "v");
    EXPECT_TRUE(ini.Save(tmp / "sub/out.ini"));
    EXPECT_EQ(test::ReadFile(tmp / "sub/out.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(ProfileStoreTest, FileModeStore)
{
    const std::string file = m_tmp / "lists/backup.lst";
    CProfileStore store;
    EXPECT_EQ(store.ReadInt("S", "K", 5), 5); // not open: defaults
    EXPECT_FALSE(store.WriteInt("S", "K", 1));

    ASSERT_TRUE(store.Open({}, file));
    EXPECT_EQ(store.Path(), file);
    EXPECT_EQ(store.ReadInt("S", "K", 5), 5);
    EXPECT_EQ(store.ReadString("S", "K"), "");
    EXPECT_EQ(store.ReadString("S", "K", "dflt"), "dflt");
    EXPECT_TRUE(store.WriteInt("S", "Count", -42));
    EXPECT_TRUE(store.WriteString("s", "Name", "フォルダ"));
    EXPECT_EQ(store.ReadInt("s", "count", 0), -42);
    EXPECT_EQ(store.ReadString("S", "NAME"), "フォルダ");
    EXPECT_EQ(test::ReadFile(file), "[S]\r\nCount=-42\r\nName=フォルダ\r\n");

    // File reads are cut to the 255-byte buffer (254 bytes and the zero),
    // never inside a UTF-8 character.
    EXPECT_TRUE(store.WriteString("S", "Long", std::string(300, 'x')));
    EXPECT_EQ(store.ReadString("S", "Long"), std::string(254, 'x'));
    std::string kana;
    for (int i = 0; i < 100; ++i)
        kana += "ア"; // three bytes each
    EXPECT_TRUE(store.WriteString("S", "Kana", kana));
    EXPECT_EQ(store.ReadString("S", "Kana"), kana.substr(0, 252));
    store.Close();
    EXPECT_EQ(store.ReadInt("S", "Count", 0), 0);
}

TEST_F(ProfileStoreTest, RegistryModeMapsKeysBelowConfigRoot)
{
    CProfileStore store;
    ASSERT_TRUE(store.Open("Directory\\shell\\Morvane"));
    EXPECT_EQ(store.Path(), ConfigRoot() + "/Directory/shell/Morvane.ini");
    // A second Open without Close fails and keeps the first key.
    EXPECT_FALSE(store.Open("Drive\\shell\\Morvane"));
    EXPECT_EQ(store.Path(), ConfigRoot() + "/Directory/shell/Morvane.ini");

    EXPECT_EQ(store.ReadInt("command", "x", 3), 3);
    EXPECT_EQ(store.ReadString("command", "x"), "");
    // The unnamed value of a key is "@".
    EXPECT_TRUE(store.WriteString("command", "", "/usr/bin/morvane \"%1\""));
    EXPECT_TRUE(store.WriteInt("Command", "Flags", 7));
    EXPECT_EQ(store.ReadInt("COMMAND", "flags", 0), 7);
    EXPECT_EQ(store.ReadString("command", ""), "/usr/bin/morvane \"%1\"");
    EXPECT_EQ(test::ReadFile(store.Path()),
              "[command]\r\n@=/usr/bin/morvane \"%1\"\r\nFlags=7\r\n");

    // A value that does not fit 256 bytes fails to read: the default comes back.
    EXPECT_TRUE(store.WriteString("S", "Long", std::string(256, 'y')));
    EXPECT_EQ(store.ReadString("S", "Long", "short"), "short");
    EXPECT_TRUE(store.WriteString("S", "Fits", std::string(255, 'y')));
    EXPECT_EQ(store.ReadString("S", "Fits"), std::string(255, 'y'));

    store.Close();
    EXPECT_TRUE(store.Open("Drive/shell/Morvane"));
    EXPECT_EQ(store.Path(), ConfigRoot() + "/Drive/shell/Morvane.ini");
}

TEST_F(ProfileStoreTest, RegistryKeyPathsCannotLeaveConfigRoot)
{
    const struct {
        const char* key;
        const char* file; // below ConfigRoot(); empty: Open fails
    } cases[] = {
        {"..\\..\\etc\\passwd", "/etc/passwd.ini"},
        {"/etc/cron.d/x", "/etc/cron.d/x.ini"},
        {"a/../../b", "/a/b.ini"},
        {"\\\\server\\share", "/server/share.ini"},
        {"a\\.\\b\\", "/a/b.ini"},
        {"..", ""},
        {"", ""},
        {"\\/.\\", ""},
    };
    for (const auto& c : cases) {
        CProfileStore store;
        const bool opened = store.Open(c.key);
        EXPECT_EQ(opened, *c.file != '\0') << c.key;
        if (opened) {
            EXPECT_EQ(store.Path(), ConfigRoot() + c.file) << c.key;
        }
    }
}

} // namespace
} // namespace morvane
