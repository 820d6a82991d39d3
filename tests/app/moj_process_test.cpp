// The program as the shell starts it: a headless /B batch, --help and --version.

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace moj::test;

struct Finished {
    int status = -1; // exit status
    std::string out;
    std::string err;
};

// Runs moj with the arguments in dir, with its settings under dir/config and no display.
Finished RunMoj(const std::vector<std::string>& arguments, const TempDir& dir)
{
    const std::string outPath = dir / ".stdout";
    const std::string errPath = dir / ".stderr";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config"), "HOME=" + dir.Path(), "LC_ALL=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {MOJ_EXECUTABLE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    pid_t pid = -1;
    Finished result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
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
