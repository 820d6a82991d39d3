// The program as the shell starts it: a headless /B batch, --help and --version, the step into
// the windowed program.

#include "platform/fs/rewrite_record.h"
#include "support/engine_harness.h"
#include "support/moj_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace moj::test;

// Runs moj with the arguments in dir, with its settings under dir/config and no display
// unless more is given.
Finished RunMoj(const std::vector<std::string>& arguments, const TempDir& dir,
                const std::vector<std::string>& moreEnvironment = {}, const std::string& executable = MOJ_EXECUTABLE)
{
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (dir / "config"), "HOME=" + dir.Path(),
                                            "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + dir.Path()};
    environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
    MojProcess moj(executable, arguments, dir.Path(), environment);
    if (std::optional<Finished> finished = moj.Wait())
        return *finished;
    return moj.Kill(SIGKILL);
}

// "日本語" CR LF in each code.
const std::string kSjis = Hex("93 FA 96 7B 8C EA 0D 0A");
const std::string kEuc = Hex("C6 FC CB DC B8 EC 0D 0A");
const std::string kJis = Hex("1B 24 42 46 7C 4B 5C 38 6C 1B 28 4A 0D 0A");
const std::string kUtf8 = Hex("E6 97 A5 E6 9C AC E8 AA 9E 0D 0A");

TEST(MojProcessTest, BatchConvertsInPlaceAndLeavesTheSettingsFile)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kSjis);
    WriteFile(dir / "b.txt", kSjis + kSjis);
    const Finished run = RunMoj({"/B", "/E", "a.txt", "b.txt"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "a.txt         Converted: Shift-JIS to EUC\n"
                       "b.txt         Converted: Shift-JIS to EUC\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir / "a.txt"), kEuc);
    EXPECT_EQ(ReadFile(dir / "b.txt"), kEuc + kEuc);
    EXPECT_EQ(ListDir(dir.Path()), "a.txt b.txt") << "no settings file, no temporary file";
}

TEST(MojProcessTest, BatchCollectsIntoOneOutputFile)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kSjis);
    WriteFile(dir / "b.txt", kEuc);
    const Finished run = RunMoj({"/B", "/J", "/O", "out.txt", "*.txt"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "a.txt         Converted: Shift-JIS to JIS\n"
                       "b.txt         Converted: EUC to JIS\n");
    EXPECT_EQ(ReadFile(dir / "out.txt"), kJis + kJis);
    EXPECT_EQ(ReadFile(dir / "a.txt"), kSjis);
    EXPECT_EQ(ReadFile(dir / "b.txt"), kEuc);
}

// An error box: its text on standard error, no run, and exit status 1.
TEST(MojProcessTest, ErrorEndsWithStatusOneAndTheMessage)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kSjis);
    ::mkdir((dir / "outdir").c_str(), 0700);
    const Finished run = RunMoj({"/B", "/O", "outdir/", "a.txt"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("出力先の指定にファイル名が含まれていません。"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "a.txt\n") << "listed, not converted";
    EXPECT_EQ(ReadFile(dir / "a.txt"), kSjis);
}

// Each name either converted or needing nothing gives 0; a name that matches nothing gets its
// line on standard error, and it, a warning or a file that could not be handled gives 1.
TEST(MojProcessTest, ExitStatusTellsWhatBecameOfEachName)
{
    const std::string noMatch = ": 該当するファイルがありません。\n";
    struct Row {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::string out;
    };
    const Row rows[] = {
        {"converted", {"/B", "/E", "a.txt"}, 0, "", "a.txt         Converted: Shift-JIS to EUC\n"},
        {"already in the code", {"/B", "/E", "e.txt"}, 0, "", "e.txt         Skipped:   EUC already exists.\n"},
        {"no kanji", {"/B", "/E", "ascii.txt"}, 0, "", "ascii.txt     Skipped:   No KANJI code exists.\n"},
        {"UTF-8 converted", {"/B", "u.txt"}, 0, "", "u.txt         Converted: UTF-8 to Shift-JIS\n"},
        {"already UTF-8", {"/B", "/W", "u.txt"}, 0, "", "u.txt         Skipped:   UTF-8 code already exists.\n"},
        {"into UTF-8", {"/B", "/w", "a.txt"}, 0, "", "a.txt         Converted: Shift-JIS to UTF-8\n"},
        {"EUC or UTF-8 alike: not converted", {"/B", "/E", "nen.txt"}, 1, "",
         "nen.txt       Skipped:   May be UTF-8 file.\n"},
        {"EUC or UTF-8 alike, UTF-8 wanted", {"/B", "/W", "nen.txt"}, 0, "",
         "nen.txt       Skipped:   UTF-8 code already exists.\n"},
        {"a user-defined character: a stop", {"/B", "/E", "gaiji.txt"}, 1, "",
         "gaiji.txt     Skipped:   User-defined character exists.\n"},
        {"a missing name", {"/B", "/E", "missing.txt"}, 1, "missing.txt" + noMatch, ""},
        {"a directory", {"/B", "/E", "adir"}, 1, "adir" + noMatch, ""},
        {"a FIFO", {"/B", "/E", "fifo"}, 1, "fifo" + noMatch, ""},
        {"a pattern that matches nothing", {"/B", "/E", "nothing*.txt"}, 1, "nothing*.txt" + noMatch, ""},
        {"one missing among found ones",
         {"/B", "/E", "missing.txt", "a.txt"},
         1,
         "missing.txt" + noMatch,
         "a.txt         Converted: Shift-JIS to EUC\n"},
        {"a read-only file", {"/B", "/E", "ro.txt"}, 1, "", "ro.txt        Skipped:   File is read only.\n"},
        {"the output named as an input: a warning, nothing converted",
         {"/B", "/E", "/O", "o.txt", "o.txt", "a.txt"},
         1,
         "@/o.txt\nこのファイルは、すでに入力元として指定されているため、出力先には指定できません。\n",
         "o.txt\na.txt\n"},
        {"-- ends the options", {"/B", "/E", "--", "-o", "-dash.txt"}, 0, "",
         "-o            Converted: Shift-JIS to EUC\n-dash.txt     Converted: Shift-JIS to EUC\n"},
        {"a full path after --", {"/B", "/E", "--", "@/a.txt"}, 0, "",
         "a.txt         Converted: Shift-JIS to EUC\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        for (const char* name : {"a.txt", "o.txt", "-o", "-dash.txt", "ro.txt"})
            WriteFile(dir / name, kSjis);
        WriteFile(dir / "e.txt", kEuc);
        WriteFile(dir / "ascii.txt", "plain\r\n");
        WriteFile(dir / "u.txt", kUtf8);
        WriteFile(dir / "nen.txt", Hex("C7 AF 0D 0A")); // EUC 年, and UTF-8 U+01EF
        WriteFile(dir / "gaiji.txt", Hex("93 FA F0 40 0D 0A")); // 日 and the first user-defined character
        ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
        ASSERT_EQ(::mkdir((dir / "adir").c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // "@/" stands for the directory's full path.
        const std::string base = dir.Path().back() == '/' ? dir.Path().substr(0, dir.Path().size() - 1) : dir.Path();
        const auto expand = [&](std::string text) {
            for (size_t at; (at = text.find("@/")) != std::string::npos;)
                text.replace(at, 1, base);
            return text;
        };
        std::vector<std::string> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back(expand(argument));
        const Finished run = RunMoj(arguments, dir);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, expand(row.err));
        EXPECT_EQ(run.out, row.out);
    }
}

// Without a display there is no window, and the placement in the settings file stays as it was.
TEST(MojProcessTest, StartWithoutADisplayKeepsTheWindowsPlacement)
{
    TempDir dir;
    WriteFile(dir / "a.txt", kSjis);
    ::mkdir((dir / "config").c_str(), 0700);
    ::mkdir((dir / "config/moj").c_str(), 0700);
    const std::string placement = "[MainWindow]\nPosX=1500\nPosY=900\nWidth=2000\nHeight=1200\nState=1\n";
    WriteFile(dir / "config/moj/moj.INI", placement);
    const Finished run = RunMoj({"/E", "a.txt"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string ini = ReadFile(dir / "config/moj/moj.INI");
    EXPECT_EQ(ini.rfind(placement, 0), 0u) << ini;
    EXPECT_NE(ini.find("OutputKanjiCode=1"), std::string::npos) << "the options are saved: " << ini;
}

// A display that does not open, or an empty platform name, is a start without a display; on
// the offscreen platform boxes go to standard error and a batch that cannot run ends.
TEST(MojProcessTest, StartsThatCannotShowAWindow)
{
    struct Row {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        int status;
        std::string errHas;
        std::string out;
        std::string aTxt;
    };
    const Row rows[] = {
        {"a display with nothing behind it",
         {"DISPLAY=:4711"},
         {"/B", "/E", "a.txt"},
         0,
         "MOJ: ディスプレイ :4711 を開けないため、ウィンドウなしで動作します。\n",
         "a.txt         Converted: Shift-JIS to EUC\n",
         kEuc},
        {"an empty platform name", {"QT_QPA_PLATFORM="}, {"/B", "/E", "a.txt"}, 0, "",
         "a.txt         Converted: Shift-JIS to EUC\n", kEuc},
        {"a wrong option on the offscreen platform",
         {"QT_QPA_PLATFORM=offscreen"},
         {"/B", "/X", "a.txt"},
         0,
         "コマンドラインオプションに誤りがあります。\nオプション: '/X'\n",
         "",
         kSjis},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        WriteFile(dir / "a.txt", kSjis);
        const Finished run = RunMoj(row.arguments, dir, row.environment);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_NE(run.err.find(row.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(ReadFile(dir / "a.txt"), row.aTxt);
    }
}

// The dynamic loader names each library it maps (LD_DEBUG=files); the window half's show that
// the names are seen.
bool LoadedQt(const std::string& loaderLog)
{
    return loaderLog.find("file=libQt6") != std::string::npos;
}

TEST(MojProcessTest, StartWithoutADisplayLoadsNoQt)
{
    TempDir dir;
    WriteFile(dir / "f.txt", kSjis);
    const Finished batch = RunMoj({"/B", "/E", "f.txt"}, dir, {"LD_DEBUG=files"});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, "f.txt         Converted: Shift-JIS to EUC\n");
    EXPECT_EQ(ReadFile(dir / "f.txt"), kEuc);
    ASSERT_NE(batch.err.find("file=libc.so.6"), std::string::npos) << "the loader logged nothing: " << batch.err;
    EXPECT_FALSE(LoadedQt(batch.err)) << batch.err;
    for (const char* option : {"--help", "--version"}) {
        const Finished shell = RunMoj({option}, dir, {"LD_DEBUG=files", "QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(shell.status, 0) << option;
        EXPECT_FALSE(LoadedQt(shell.err)) << option << ": " << shell.err;
    }
    // On a platform the window half runs, with Qt.
    const Finished windowed = RunMoj({"/B", "/X"}, dir, {"LD_DEBUG=files", "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(windowed.status, 0) << windowed.err;
    EXPECT_TRUE(LoadedQt(windowed.err));
    EXPECT_NE(windowed.err.find("オプション: '/X'"), std::string::npos) << windowed.err;
}

// An install elsewhere: bin/moj with the window half in lib/moj/. A windowed start reads and
// writes the settings file that lies beside moj (a portable install), not one beside the window
// half, nor the one in the configuration directory.
TEST(MojProcessTest, WindowedStartKeepsTheSettingsFileBesideTheProgram)
{
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir / "inst/bin"));
    fs::create_directories(fs::path(dir / "inst/lib/moj"));
    fs::copy_file(MOJ_EXECUTABLE, dir / "inst/bin/moj");
    fs::create_symlink(MOJ_WINDOW_EXECUTABLE, dir / "inst/lib/moj/moj-window");
    WriteFile(dir / "inst/bin/moj.INI", "");
    WriteFile(dir / "a.txt", kSjis);
    const Finished run = RunMoj({"/UE", "/UQ", "/E", "a.txt"}, dir, {"QT_QPA_PLATFORM=offscreen"}, dir / "inst/bin/moj");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), kEuc);
    const std::string ini = ReadFile(dir / "inst/bin/moj.INI");
    EXPECT_NE(ini.find("[MainWindow]"), std::string::npos) << "the window saved its placement: " << ini;
    EXPECT_NE(ini.find("OutputKanjiCode=1"), std::string::npos) << ini;
    EXPECT_FALSE(fs::exists(fs::path(dir / "config/moj/moj.INI")));
    EXPECT_EQ(ListDir(dir / "inst/lib/moj"), "moj-window");
}

// Without its window half, a start that wants a window says so in one line and does what it
// can without one.
TEST(MojProcessTest, StartWithoutTheWindowHalfRunsWithoutAWindow)
{
    TempDir dir;
    std::filesystem::create_directories(std::filesystem::path(dir / "inst/bin"));
    std::filesystem::copy_file(MOJ_EXECUTABLE, dir / "inst/bin/moj");
    WriteFile(dir / "a.txt", kSjis);
    const Finished run = RunMoj({"/B", "/E", "a.txt"}, dir, {"QT_QPA_PLATFORM=offscreen"}, dir / "inst/bin/moj");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "MOJ: " + (dir / "inst/lib/moj/moj-window")
                           + " を起動できないため、ウィンドウなしで動作します (No such file or directory)。\n");
    EXPECT_EQ(run.out, "a.txt         Converted: Shift-JIS to EUC\n");
    EXPECT_EQ(ReadFile(dir / "a.txt"), kEuc);
}

TEST(MojProcessTest, HelpAndVersionForTheShell)
{
    TempDir dir;
    const Finished help = RunMoj({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"/S", "/E", "/J", "/BJ", "/OJ", "/NJ", "/W ", "/IA", "/IS", "/IE", "/IJ", "/IW", "/N ", "/M ", "/U ",
             "/MA", "/L ", "/7", "/8", "/Z", "/P", "/O ", "/V", "/TR", "/TC", "/UE", "/US", "/UD", "/UQ", "/B", "-- "})
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
    EXPECT_NE(help.out.find("終了状態"), std::string::npos) << "the exit status is explained";
    const Finished version = RunMoj({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("MOJ ", 0), 0u) << version.out;
    EXPECT_EQ(ListDir(dir.Path()), "") << "neither opened the settings";
}

// A rewrite cut off by a kill left notes: the next start names each input and its whole copy
// in one box, touches neither file, and tells again until the copy is gone.
TEST(MojProcessTest, StartTellsOfEachInterruptedRewriteUntilItsCopyIsGone)
{
    TempDir dir;
    const std::string state = dir / ".local/state/moj/"; // HOME is dir
    WriteFile(dir / "a.txt", "half old, half new");
    WriteFile(dir / "~MJA.TMP", "all new");
    WriteFile(dir / "b.txt", "half");
    WriteFile(dir / "~MJB.TMP", "whole");
    for (const char* name : {"a", "b"}) {
        moj::fs::RewriteRecord record;
        ASSERT_EQ(record.Write(state, dir / (std::string(name) + ".txt"),
                               dir / ("~MJ" + std::string(1, static_cast<char>(std::toupper(*name))) + ".TMP"), true),
                  0);
    } // let go, as by a job that was killed

    const Finished first = RunMoj({"/B"}, dir);
    EXPECT_EQ(first.err.find("前回の変換は中断されました。"), first.err.rfind("前回の変換は中断されました。")) << "one box";
    for (const char* name : {"a.txt", "~MJA.TMP", "b.txt", "~MJB.TMP"})
        EXPECT_NE(first.err.find(dir / name), std::string::npos) << name << "\n" << first.err;
    EXPECT_EQ(ReadFile(dir / "a.txt"), "half old, half new");
    EXPECT_EQ(ReadFile(dir / "~MJA.TMP"), "all new");

    ASSERT_EQ(::unlink((dir / "~MJA.TMP").c_str()), 0);
    const Finished second = RunMoj({"/B"}, dir);
    EXPECT_EQ(second.err.find(dir / "a.txt"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(dir / "~MJB.TMP"), std::string::npos) << second.err;

    ASSERT_EQ(::unlink((dir / "~MJB.TMP").c_str()), 0);
    EXPECT_EQ(RunMoj({"/B"}, dir).err, "");
    EXPECT_EQ(ListDir(state), "");
}

} // namespace
