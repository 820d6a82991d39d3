// The program as the shell starts it: a headless /B batch, --help and --version.

#include "support/engine_harness.h"
#include "support/moj_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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

} // namespace
