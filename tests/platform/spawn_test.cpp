/*
 * Starts real programs through SpawnDetached and checks what they receive and what is left behind.
 * In the first test a shell writes its arguments and its parent's process number into a FIFO,
 * which the test reads to the end before it looks for leftover children. The second runs a table
 * of starts that must fail and compares the returned error numbers.
 */
#include "platform/sys/spawn.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace moj::test;
using moj::sys::SpawnDetached;

namespace {

// Reads what the program writes into fifo until it closes it; blocks until it opens it.
std::string ReadFifo(const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    if (fd < 0)
        return "open failed";
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// The arguments reach the program byte for byte, one argument each, with no shell between:
// "\x93\xFA" is the Shift-JIS 日 that no UTF-8 decoder takes.
TEST(SpawnTest, ProgramGetsTheArgumentBytesAndIsNotOurChild)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The braces give both commands one opening of the FIFO; with two, the reader could meet the
    // end after the first. printf repeats its format for each argument, so each gets its own line.
    const std::string script = "{ printf '%s\\n' \"$@\"; echo \"parent=$PPID\"; } > '" + fifo + "'";
    const std::vector<std::string> names{"\x93\xFA.txt", "a b;$(id)", "\xE6\x97\xA5\xA4\xA2"};
    // The word after the script becomes $0, so "$@" holds just the names.
    std::vector<std::string> arguments{"-c", script, "sh"};
    arguments.insert(arguments.end(), names.begin(), names.end());

    ASSERT_EQ(SpawnDetached("sh", arguments), 0);
    const std::string written = ReadFifo(fifo);
    std::string expected;
    for (const std::string& name : names)
        expected += name + "\n";
    EXPECT_EQ(written.substr(0, expected.size()), expected) << ToHex(written);
    EXPECT_NE(written.find("parent="), std::string::npos);
    // The newline keeps a process number such as 12 from matching 123.
    EXPECT_EQ(written.find("parent=" + std::to_string(::getpid()) + "\n"), std::string::npos)
        << "the program is handed on, not left to us to reap";
    // With no child at all waitpid gives -1; a running child would give 0 and a zombie its process
    // number.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no child of ours is left over, not even a zombie";
}

TEST(SpawnTest, AFailedStartGivesTheReason)
{
    TempDir dir;
    WriteFile(dir / "plain.txt", "not a program\n");
    // No execute bit for anyone, so the start is refused with EACCES even for root.
    ASSERT_EQ(::chmod((dir / "plain.txt").c_str(), 0644), 0);
    struct Case {
        const char* Name;
        std::string Program;
        int Error;
    } cases[] = {
        {"missing path", dir / "no-such-viewer", ENOENT},
        {"not in PATH", "moj-no-such-program-anywhere", ENOENT},
        {"not executable", dir / "plain.txt", EACCES},
        {"a directory", dir.Path(), EACCES},
        {"empty", "", ENOENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpawnDetached(c.Program, {"x"}), c.Error) << c.Name;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "failed starts leave nothing to reap either";
}

} // namespace
