// The program as the shell starts it: a headless /B batch, --help and --version.

#include "platform/fs/rewrite_record.h"
#include "support/engine_harness.h"
#include "support/moj_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace moj::test;

// Runs moj with the arguments in dir, with its settings under dir/config and no display.
Finished RunMoj(const std::vector<std::string>& arguments, const TempDir& dir)
{
    MojProcess moj(MOJ_EXECUTABLE, arguments, dir.Path(),
                   {"XDG_CONFIG_HOME=" + (dir / "config"), "HOME=" + dir.Path(), "LC_ALL=C.UTF-8"});
    if (std::optional<Finished> finished = moj.Wait())
        return *finished;
    return moj.Kill(SIGKILL);
}

// "日本語" CR LF in each code.
const std::string kSjis = Hex("93 FA 96 7B 8C EA 0D 0A");
const std::string kEuc = Hex("C6 FC CB DC B8 EC 0D 0A");
const std::string kJis = Hex("1B 24 42 46 7C 4B 5C 38 6C 1B 28 4A 0D 0A");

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

TEST(MojProcessTest, HelpAndVersionForTheShell)
{
    TempDir dir;
    const Finished help = RunMoj({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"/S", "/E", "/J", "/BJ", "/OJ", "/NJ", "/IA", "/IS", "/IE", "/IJ", "/N ", "/M ", "/U ",
             "/MA", "/L ", "/7", "/8", "/Z", "/P", "/O ", "/V", "/TR", "/TC", "/UE", "/US", "/UD", "/UQ", "/B"})
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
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
