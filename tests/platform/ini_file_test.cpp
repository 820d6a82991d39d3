/*
 * These tests pin down how IniFile reads, edits and saves an INI file, mostly by comparing exact
 * bytes. A typical test puts bytes in a temporary directory, loads them through Loaded, and checks
 * either the values read or the whole of Text after some writes. The tests that reach the disk go
 * on to Save, then look at the file's contents, its mode and the directory listing, so that a
 * leftover temporary file shows up as an extra name. The failing saves are produced in two ways:
 * by injected faults and by real permissions under an ordinary user.
 */
#include "platform/ini/ini_file.h"

#include "platform/fs/fault_seam.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace moj::test;
using moj::ini::IniFile;
namespace fs = moj::fs;

namespace {

// An IniFile loaded from the given bytes.
IniFile Loaded(const TempDir& dir, std::string_view bytes, const std::string& name = "moj.INI")
{
    WriteFile(dir / name, bytes);
    IniFile ini(dir / name);
    // This has to be EXPECT: the ASSERT macros return without a value, which does not compile in a
    // function that returns an IniFile.
    EXPECT_EQ(ini.Load(), 0);
    return ini;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, so the result compares directly with a mode such as 0600.
    // If stat fails, the zeroed struct makes this 0.
    return st.st_mode & 07777;
}

struct IntegerCase {
    const char* name;
    const char* value;
    int expected; // the default, 77, where the text is no usable number
};

TEST(IniFileTest, IntegersReadDecimalAndBothHexFormsElseTheDefault)
{
    // The limits are tested on both sides: $7FFFFFFF is 2147483647 and still fits, while
    // 0x80000000 is one more and must give the default instead of wrapping to a negative number.
    // Hex needs its prefix, so a plain 1F is not read as 31, nor cut short to 1.
    const IntegerCase cases[] = {
        {"decimal", "12", 12},
        {"negative", "-5", -5},
        {"plus sign", "+5", 5},
        {"leading zeros", "007", 7},
        {"trimmed", " \t 42 \t", 42},
        {"0x lower", "0x1f", 31},
        {"0X upper", "0X1F", 31},
        {"dollar", "$1F", 31},
        {"largest int", "2147483647", INT_MAX},
        {"smallest int", "-2147483648", INT_MIN},
        {"largest hex", "$7FFFFFFF", INT_MAX},
        {"empty", "", 77},
        {"blanks only", "   ", 77},
        {"words", "abc", 77},
        {"trailing junk", "12abc", 77},
        {"inner blank", "1 2", 77},
        {"bare 0x", "0x", 77},
        {"bare dollar", "$", 77},
        {"bare sign", "-", 77},
        {"sign before hex", "-0x10", 77},
        {"hex digit in decimal", "1F", 77},
        {"not hex", "0xG", 77},
        {"just above int", "2147483648", 77},
        {"just below int", "-2147483649", 77},
        {"huge", "99999999999999999999999999", 77},
        {"hex above int", "0x80000000", 77},
        {"huge hex", "$FFFFFFFFFFFFFFFFFFFF", 77},
        {"decimal point", "1.5", 77},
    };
    TempDir dir;
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one file name, so WriteFile has to replace the old contents. Were it to
        // append, the first K would win and each case would read 12.
        const IniFile ini = Loaded(dir, std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "K", 77), c.expected);
    }
}

TEST(IniFileTest, NamesIgnoreCaseAndTheFirstKeyWins)
{
    TempDir dir;
    // The last header names Options again in other case, with inner blanks and trailing text, yet
    // it continues the same section. A lookup therefore goes on into the repeat: Late is found
    // only there, while Number stays 1 because the earlier key wins over the later 2.
    const IniFile ini = Loaded(dir,
        "Stray=before any section\n"
        "; Viewer=commented out\n"
        "[Options]\n"
        ";Viewer=commented out too\n"
        "Viewer=first\n"
        "VIEWER=second\n"
        "Number=1\n"
        "[Other]\n"
        "Only=in other\n"
        "[  OPTIONS  ]  trailing text\n"
        "Viewer=third\n"
        "Late=from the repeated section\n"
        "Number=2\n");
    EXPECT_EQ(ini.ReadString("options", "viewer", "def"), "first");
    EXPECT_EQ(ini.ReadString("OPTIONS", "late", "def"), "from the repeated section");
    EXPECT_EQ(ini.ReadInteger("Options", "NUMBER", 0), 1);
    EXPECT_EQ(ini.ReadString("Options", "Only", "def"), "def");
    EXPECT_EQ(ini.ReadString("Other", "only", "def"), "in other");
    EXPECT_EQ(ini.ReadString("Other", "Viewer", "def"), "def");
    // A key above the first header belongs to no section, and an empty section name does not reach
    // it either.
    EXPECT_EQ(ini.ReadString("", "Stray", "def"), "def");
    EXPECT_EQ(ini.ReadString("Missing", "Viewer", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Missing", "Number", -3), -3);
}

TEST(IniFileTest, StringsAreTrimmedAndTakenWhole)
{
    TempDir dir;
    const std::string longValue(1000, 'x');
    // The length is given because the bytes contain a NUL, where construction from a bare literal
    // would stop after two bytes.
    const std::string binary("\x82\xA0\x00\xFF\x01", 5);
    // Only the first equals sign splits a line; later ones, semicolons and brackets are part of
    // the value. A key with nothing but blanks after it is present and reads as an empty string,
    // not as the default.
    const IniFile ini = Loaded(dir,
        "[S]\r\n"
        "Empty=\r\n"
        "Blanks=   \t\r\n"
        "Spaced =  a  b  \r\n"
        "Equals=x=y;z [w]\r\n"
        "Long=" + longValue + "\r\n"
        "Binary=" + binary + "\r\n");
    EXPECT_EQ(ini.ReadString("S", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("S", "Blanks", "def"), "");
    EXPECT_EQ(ini.ReadString("S", "Spaced", "def"), "a  b");
    EXPECT_EQ(ini.ReadString("S", "Equals", "def"), "x=y;z [w]");
    EXPECT_EQ(ini.ReadString("S", "Long", "def"), longValue);
    EXPECT_EQ(ToHex(ini.ReadString("S", "Binary", "def")), ToHex(binary));
    EXPECT_EQ(ini.ReadString("S", "Missing", "def"), "def");
}

// The file's own bytes come back as they were, whatever they are.
TEST(IniFileTest, TextIsTheFileUnchangedUntilAWrite)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::string noise;
    // The literal holds 14 characters counting the embedded NUL, so the modulus must change along
    // with it. Indexing reaches the bytes after the NUL, which a C string function would miss.
    for (int i = 0; i < 8192; ++i)
        noise.push_back(static_cast<char>("[]=;\r\n \tAz\x82\xA0\x00\xFF"[random() % 14]));
    const std::string files[] = {
        "", "\n", "\r\n", "\r", "a", "a\n\n", "\r\r\n", "[S]\nK=1", "[S]\r\nK=1\nL=2\r\n", "\n\n[S\n=\n[]\n", noise,
    };
    TempDir dir;
    for (const std::string& bytes : files) {
        SCOPED_TRACE(ToHex(bytes.substr(0, 40)));
        const IniFile ini = Loaded(dir, bytes);
        EXPECT_EQ(ini.Text(), bytes);
    }
}

TEST(IniFileTest, WritesChangeOneLineAndKeepEveryOtherLine)
{
    TempDir dir;
    IniFile ini = Loaded(dir,
        "; settings\r\n"
        "[MainWindow]\r\n"
        "  posx = 5  \r\n"
        "Unknown=kept\r\n"
        "garbage line\r\n"
        "\r\n"
        "; about the next section\r\n"
        "[Options]\r\n"
        "ViewerPath=old\r\n"
        "ViewerPath=duplicate\r\n"
        "\r\n"
        "[Extra]\r\n"
        "X=1");
    // An existing key keeps the spelling it has in the file, posx, but the blanks around it and
    // its value go.
    EXPECT_TRUE(ini.WriteInteger("MAINWINDOW", "PosX", -20));
    // A new key goes after the last key line of its section, here Unknown, and so ahead of the
    // garbage line, the blank line and the comment that leads into the next section.
    EXPECT_TRUE(ini.WriteInteger("MainWindow", "PosY", 7));
    EXPECT_TRUE(ini.WriteString("options", "VIEWERPATH", "/usr/bin/less"));
    EXPECT_TRUE(ini.WriteString("Options", "ViewerCmdLineOption", ""));
    // A new section goes at the end. X=1 has no line ending, so it first gets one, then a blank
    // line separates the header; the added lines use CRLF like the rest of the file.
    EXPECT_TRUE(ini.WriteString("New", "Key", "v"));
    const std::string expected =
        "; settings\r\n"
        "[MainWindow]\r\n"
        "posx=-20\r\n"
        "Unknown=kept\r\n"
        "PosY=7\r\n"
        "garbage line\r\n"
        "\r\n"
        "; about the next section\r\n"
        "[Options]\r\n"
        "ViewerPath=/usr/bin/less\r\n"
        "ViewerPath=duplicate\r\n"
        "ViewerCmdLineOption=\r\n"
        "\r\n"
        "[Extra]\r\n"
        "X=1\r\n"
        "\r\n"
        "[New]\r\n"
        "Key=v\r\n";
    EXPECT_EQ(ini.Text(), expected);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "PosX", 0), -20);
    EXPECT_EQ(ini.ReadString("Options", "ViewerCmdLineOption", "def"), "");
    ASSERT_EQ(ini.Save(), 0);
    EXPECT_EQ(ReadFile(dir / "moj.INI"), expected);
}

TEST(IniFileTest, LastLineWithoutNewlineGetsOneOnlyWhenALineFollowsIt)
{
    TempDir dir;
    IniFile ini = Loaded(dir, "[S]\nA=1");
    // Replacing the last line keeps it unterminated. Adding B then forces a newline after A=2,
    // without which the two would run together as A=2B=3.
    ASSERT_TRUE(ini.WriteInteger("S", "A", 2));
    EXPECT_EQ(ini.Text(), "[S]\nA=2");
    ASSERT_TRUE(ini.WriteInteger("S", "B", 3));
    EXPECT_EQ(ini.Text(), "[S]\nA=2\nB=3\n");
}

TEST(IniFileTest, MissingFileIsCreatedWithItsSectionsAtSave)
{
    TempDir dir;
    IniFile ini(dir / "moj.INI");
    // A failed load still leaves a usable, empty object: reads give the default and writes build
    // up the text that Save creates.
    EXPECT_EQ(ini.Load(), ENOENT);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "PosX", 9), 9);
    ASSERT_TRUE(ini.WriteInteger("MainWindow", "PosX", 1));
    ASSERT_TRUE(ini.WriteInteger("Options", "A", 2));
    // PosY must join the first section even though Options already follows it, which puts it
    // before the blank separator line.
    ASSERT_TRUE(ini.WriteInteger("MainWindow", "PosY", 3));
    ASSERT_EQ(ini.Save(), 0);
    EXPECT_EQ(ReadFile(dir / "moj.INI"), "[MainWindow]\nPosX=1\nPosY=3\n\n[Options]\nA=2\n");
    EXPECT_EQ(ModeOf(dir / "moj.INI"), 0600u);
    EXPECT_EQ(ListDir(dir.Path()), "moj.INI");
}

TEST(IniFileTest, RefusesWhatOneLineCannotHold)
{
    struct Case {
        const char* name;
        std::string_view section, key, value;
    };
    // Each of these would read back as something else if written. The first value would become
    // three lines with a section of its own, the key K=1 would give K=1=v and read as K, and
    // blanks at the ends of a name are trimmed on reading.
    const Case cases[] = {
        {"value with LF", "S", "K", "a\n[Options]\nViewerPath=evil"},
        {"value with CR", "S", "K", "a\rb"},
        {"key with =", "S", "K=1", "v"},
        {"key with LF", "S", "K\nL", "v"},
        {"key opening a section", "S", "[K", "v"},
        {"key hidden as a comment", "S", ";K", "v"},
        {"empty key", "S", "", "v"},
        {"key with blanks at its end", "S", "K ", "v"},
        {"section with ]", "S]", "K", "v"},
        {"section with LF", "S\n", "K", "v"},
        {"empty section", "", "K", "v"},
        {"section with blanks at its start", " S", "K", "v"},
    };
    TempDir dir;
    const std::string original = "[S]\nK=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = Loaded(dir, original);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
        // A refusal must come before any change to the text, so nothing is left half edited.
        EXPECT_EQ(ini.Text(), original);
    }
}

TEST(IniFileTest, SaveKeepsThePermissionsAndFollowsALink)
{
    TempDir dir;
    WriteFile(dir / "real.INI", "[S]\nK=1\n");
    // This mode differs from the 0600 a newly created file gets, so the check below can tell a
    // kept mode from a fresh one.
    ASSERT_EQ(::chmod((dir / "real.INI").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.INI", (dir / "moj.INI").c_str()), 0);
    IniFile ini(dir / "moj.INI");
    ASSERT_EQ(ini.Load(), 0);
    ASSERT_TRUE(ini.WriteInteger("S", "K", 2));
    ASSERT_EQ(ini.Save(), 0);

    struct stat st{};
    // lstat looks at the link itself. With stat, a link replaced by a regular file would go
    // unnoticed.
    ASSERT_EQ(::lstat((dir / "moj.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "real.INI"), "[S]\nK=2\n");
    EXPECT_EQ(ModeOf(dir / "real.INI"), 0640u);
    EXPECT_EQ(ListDir(dir.Path()), "moj.INI real.INI");
}

TEST(IniFileTest, FailedSaveLeavesTheOldFileExactlyAsItWas)
{
    struct Case {
        const char* name;
        fs::FaultRule rule;
        int expected;
    };
    const Case cases[] = {
        {"new file not created", {fs::Op::Open, EACCES, ".tmp"}, EACCES},
        {"disk full half-way", {fs::Op::Write, ENOSPC, "", 0, 10}, ENOSPC},
        {"sync fails", {fs::Op::Sync, EIO, ""}, EIO},
        {"close fails", {fs::Op::Close, EIO, ".tmp"}, EIO},
        {"rename fails", {fs::Op::Rename, EXDEV, ""}, EXDEV},
        {"old file read-only", {fs::Op::Access, EACCES, ""}, EACCES},
    };
    const std::string original = "; keep me\n[S]\nK=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps a leftover file from one failure out of the next
        // listing.
        TempDir dir;
        IniFile ini = Loaded(dir, original);
        // The new text is 117 bytes against the original 18, so even a partly replaced file
        // differs from the original.
        ASSERT_TRUE(ini.WriteString("S", "K", std::string(100, 'n')));
        {
            // The inner block ends the faults before the checks below read the directory and file
            // back.
            fs::ScopedFaults faults{c.rule};
            EXPECT_EQ(ini.Save(), c.expected);
        }
        EXPECT_EQ(ReadFile(dir / "moj.INI"), original);
        EXPECT_EQ(ListDir(dir.Path()), "moj.INI");
    }
}


TEST(IniFileTest, SaveFailsWithoutPermissionAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        mode_t dirMode, fileMode;
    };
    // In the first case the directory would allow a rename over the file, so Save must respect the
    // file's own mode. In the second the file could be written in place, but Save must still fail
    // because no new file can be created beside it.
    const Case cases[] = {
        {"read-only file", 0777, 0444},
        {"read-only directory", 0555, 0666},
    };
    const std::string original = "[S]\nK=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const std::string dir = scratch / "ini";
        // The ordinary user must be able to pass through the outer directory to reach the one
        // under test.
        ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
        WriteFile(dir + "/moj.INI", original);
        ASSERT_EQ(::chmod((dir + "/moj.INI").c_str(), c.fileMode), 0);
        // The directory's mode is set last, since 0555 would stop a non-root run from creating the
        // file inside it. An explicit chmod is also free of the umask, which mkdir applies.
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
        // Root bypasses these permission checks, so the work runs as an ordinary user. The codes
        // separate a failed load or write, 1, from a wrong result of Save, 2.
        const int result = RunAsOrdinaryUser([&] {
            IniFile ini(dir + "/moj.INI");
            if (ini.Load() != 0 || !ini.WriteInteger("S", "K", 2))
                return 1;
            return ini.Save() == EACCES ? 0 : 2;
        });
        // This comes before the comparison with 0, or a machine that cannot drop root would report
        // a failure instead of a skip.
        if (result == kCannotDropRoot)
            GTEST_SKIP() << "running as root, and root cannot become nobody here";
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadFile(dir + "/moj.INI"), original);
        EXPECT_EQ(ListDir(dir), "moj.INI");
    }
}

TEST(IniFileTest, MakeDirectoriesCreatesMissingParentsPrivately)
{
    TempDir dir;
    EXPECT_EQ(moj::ini::MakeDirectories(dir / "config/moj/"), 0);
    EXPECT_EQ(ModeOf(dir / "config"), 0700u);
    EXPECT_EQ(ModeOf(dir / "config/moj"), 0700u);
    // Directories that already exist count as success, with or without the trailing slash.
    EXPECT_EQ(moj::ini::MakeDirectories(dir / "config/moj"), 0);
    WriteFile(dir / "file", "");
    // A regular file in the place of a parent is an error, not something to replace.
    EXPECT_EQ(moj::ini::MakeDirectories(dir / "file/moj/"), ENOTDIR);
}

} // namespace
