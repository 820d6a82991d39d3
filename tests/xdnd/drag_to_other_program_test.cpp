// Dragging files out of the program onto a window of another program, through the X server's
// own drag and drop with a real pointer: the other program asks for the names only after the
// drop, when the drag has long returned in the program, and must still get every name's bytes.
//
// The test starts its own X server, the program (moj with a line that says where its rows are)
// and a drop target, and moves the pointer with xdotool. Each step waits for what the programs
// say, never for a time.

#include "controls/drop_block.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace moj::test;
using Clock = std::chrono::steady_clock;

namespace {

// Generous: the suite may run on a machine busy with builds.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kScreenWidth = 1600;

std::optional<std::string> FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A program of the test, its standard output read line by line, its standard error in a file.
class Child {
public:
    Child(std::vector<std::string> argv, std::vector<std::string> env, const std::string& errPath) : errPath_(errPath)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(env).data()) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    // Asked to end first, so that the X server takes its socket with it.
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!Ended(Clock::now() + std::chrono::seconds(10))) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (out_ >= 0)
            ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    // The next line, or nothing at the deadline or when the program has closed its output.
    std::optional<std::string> ReadLine(Clock::time_point deadline)
    {
        for (;;) {
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                said_ += line + "\n";
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{out_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    // The first line that begins with prefix; the lines before it are passed over.
    std::optional<std::string> WaitFor(const std::string& prefix, Clock::time_point deadline)
    {
        while (std::optional<std::string> line = ReadLine(deadline)) {
            if (line->rfind(prefix, 0) == 0)
                return line;
        }
        return std::nullopt;
    }

    // What it said and wrote to standard error, for a failure message.
    std::string Transcript() const { return "said:\n" + said_ + "standard error:\n" + ReadFile(errPath_); }

private:
    bool Ended(Clock::time_point deadline) const
    {
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the end, not a wait for a state
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string errPath_;
    std::string buffer_;
    std::string said_;
};

// Runs a tool to its end; its exit status, or -1 when it did not end in time.
int RunTool(std::vector<std::string> argv, std::vector<std::string> env)
{
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, Pointers(argv).data(), Pointers(env).data()) != 0)
        return -1;
    const auto deadline = Clock::now() + kPatience;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling for the end, not a wait for a state
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<int> numbers;
    for (int n = 0; in >> n;)
        numbers.push_back(n);
    return numbers;
}

std::string Decimal(int n) { return std::to_string(n); }

bool OnlyUnreserved(const std::string& path)
{
    for (const char c : path) {
        if (std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/", c) == nullptr)
            return false;
    }
    return true;
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(DragToOtherProgramTest, TheOtherProgramGetsEveryNameAfterTheDrop)
{
    const std::optional<std::string> xvfb = FindTool("Xvfb");
    const std::optional<std::string> xdotool = FindTool("xdotool");
    if (!xvfb || !xdotool) {
        const std::string missing = "needs Xvfb and xdotool (scripts/setup.sh installs them)";
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            FAIL() << missing;
        GTEST_SKIP() << missing;
    }

    TempDir dir;
    // So that the expected URIs below need no escaping of the directory.
    ASSERT_TRUE(OnlyUnreserved(dir.Path())) << dir.Path();
    // In list order; the second is 日 in Shift-JIS, which is no UTF-8.
    const std::vector<std::string> names{"a.txt", "b\x93\xFA.txt", "c #%.txt"};
    for (const std::string& name : names)
        WriteFile(dir / name, "text\n");
    const std::string runtime = dir / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";

    Child server({*xvfb, "-displayfd", "1", "-screen", "0", Decimal(kScreenWidth) + "x1200x24", "-nolisten", "tcp",
                  "-noreset"},
                 {"PATH=" + path}, dir / "xvfb.err");
    ASSERT_TRUE(server.Started());
    const std::optional<std::string> number = server.ReadLine(Clock::now() + kPatience);
    ASSERT_TRUE(number.has_value()) << server.Transcript();
    // A private runtime directory keeps the program's instance socket to itself, the home its
    // settings file.
    const std::vector<std::string> env{"DISPLAY=:" + *number, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime,
                                       "HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + (dir / "config"), "LANG=C.UTF-8",
                                       "PATH=" + path};

    std::vector<std::string> sourceArgs{MOJ_DRAG_SOURCE};
    for (const std::string& name : names)
        sourceArgs.push_back(dir / name);
    std::vector<std::string> sourceEnv = env;
    sourceEnv.push_back("MOJ_REPORT_ROWS=" + Decimal(static_cast<int>(names.size())));
    Child source(sourceArgs, sourceEnv, dir / "source.err");
    ASSERT_TRUE(source.Started());
    const std::optional<std::string> rowsLine = source.WaitFor("ready ", Clock::now() + kPatience);
    ASSERT_TRUE(rowsLine.has_value()) << source.Transcript();
    const std::vector<int> at = Numbers(*rowsLine);
    ASSERT_EQ(at.size(), 4 + 2 * names.size()) << *rowsLine;
    const int sourceRight = at[2];
    const int sourceTop = at[1];
    const auto row = [&](size_t i) { return std::pair{at[4 + 2 * i], at[5 + 2 * i]}; };

    // Beside the program's window, so that no drop can land on the program itself.
    Child target({MOJ_DROP_TARGET, Decimal(sourceRight + 40), Decimal(sourceTop), "300", "300"}, env,
                 dir / "target.err");
    ASSERT_TRUE(target.Started());
    const std::optional<std::string> targetLine = target.WaitFor("ready ", Clock::now() + kPatience);
    ASSERT_TRUE(targetLine.has_value()) << target.Transcript();
    const std::vector<int> place = Numbers(*targetLine);
    ASSERT_EQ(place.size(), 4u) << *targetLine;
    ASSERT_GT(place[0], sourceRight) << "the target lies on the program's window";
    ASSERT_LE(place[0] + place[2], kScreenWidth) << "the target lies off the screen";
    const int overX = place[0] + 100;
    const int overY = place[1] + 100;

    const auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), *xdotool);
        return RunTool(args, env);
    };
    // The first entry, then with Shift the third: all three are selected.
    ASSERT_EQ(xdo({"mousemove", Decimal(row(0).first), Decimal(row(0).second), "click", "1"}), 0);
    ASSERT_EQ(xdo({"keydown", "shift", "mousemove", Decimal(row(2).first), Decimal(row(2).second), "click", "1",
                   "keyup", "shift"}),
              0);
    // A press on the middle one keeps them; 20 pixels is past the drag distance; then over the target.
    ASSERT_EQ(xdo({"mousemove", Decimal(row(1).first), Decimal(row(1).second), "mousedown", "1", "mousemove",
                   Decimal(row(1).first + 20), Decimal(row(1).second), "mousemove", Decimal(overX), Decimal(overY)}),
              0);
    ASSERT_TRUE(target.WaitFor("move " + Decimal(overX) + " " + Decimal(overY), Clock::now() + kPatience))
        << target.Transcript() << source.Transcript();
    // The program sends no new position before it has the answer to the last one; so once this
    // one has come, it knows that the target takes the drop.
    ASSERT_EQ(xdo({"mousemove", Decimal(overX + 50), Decimal(overY + 50)}), 0);
    ASSERT_TRUE(target.WaitFor("move " + Decimal(overX + 50) + " " + Decimal(overY + 50), Clock::now() + kPatience))
        << target.Transcript() << source.Transcript();
    ASSERT_EQ(xdo({"mouseup", "1"}), 0);

    const auto deadline = Clock::now() + kPatience;
    const std::optional<std::string> uris = target.WaitFor("uri-list ", deadline);
    const std::optional<std::string> block = target.WaitFor("block ", deadline);
    ASSERT_TRUE(uris && block && target.WaitFor("dropped", deadline)) << target.Transcript() << source.Transcript();

    const std::string base = "file://" + dir.Path();
    EXPECT_EQ(FromHex(uris->substr(9)), base + "a.txt\r\n" + base + "b%93%FA.txt\r\n" + base + "c%20%23%25.txt\r\n")
        << "the names the target got after the drop";
    const std::string blockBytes = FromHex(block->substr(6));
    const std::unique_ptr<TDropBlock> dropped = ParseDropBlock(
        std::span(reinterpret_cast<const std::uint8_t*>(blockBytes.data()), blockBytes.size()));
    ASSERT_NE(dropped, nullptr) << "no drop block came: " << ToHex(blockBytes);
    EXPECT_EQ(NamesOfBlock(dropped.get()), (std::vector<std::string>{dir / names[0], dir / names[1], dir / names[2]}));
}

} // namespace
