// Two real moj programs on the offscreen platform: a second start hands its files to the one
// running and ends; the running one lists them without converting them.

#include "hand_off_fixture.h"

#include "app/hand_off.h"
#include "support/child_process.h"
#include "support/moj_process.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLocalSocket>

#include <cstring>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace moj::test;

// "日本語" CR LF.
const std::string kSjis = Hex("93 FA 96 7B 8C EA 0D 0A");
const std::string kEuc = Hex("C6 FC CB DC B8 EC 0D 0A");

// Which file the name leads to, told without opening it: a file open elsewhere at the moment
// the program opens it is skipped as in use, so reading it while waiting for the conversion
// would now and then keep it from being converted.
ino_t InodeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class HandOffProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreApp();
        ASSERT_EQ(::mkdir((dir_ / "run").c_str(), 0700), 0);
        ::mkdir((dir_ / "config").c_str(), 0700);
        ::mkdir((dir_ / "config/moj").c_str(), 0700);
    }

    // runtimeDir false: no XDG_RUNTIME_DIR, and the scratch directory's tmp as TMPDIR.
    std::unique_ptr<MojProcess> Start(const std::vector<std::string>& arguments, bool runtimeDir = true)
    {
        return std::make_unique<MojProcess>(
            MOJ_EXECUTABLE, arguments, dir_.Path(),
            std::vector<std::string>{"QT_QPA_PLATFORM=offscreen",
                                     runtimeDir ? "XDG_RUNTIME_DIR=" + (dir_ / "run") : "TMPDIR=" + (dir_ / "tmp"),
                                     "XDG_CONFIG_HOME=" + (dir_ / "config"), "HOME=" + dir_.Path(),
                                     "LC_ALL=C.UTF-8"});
    }

    // A start that must end by itself.
    Finished Run(const std::vector<std::string>& arguments, bool runtimeDir = true)
    {
        std::unique_ptr<MojProcess> moj = Start(arguments, runtimeDir);
        if (std::optional<Finished> finished = moj->Wait(std::chrono::seconds(30)))
            return *finished;
        ADD_FAILURE() << "still running: a second window?";
        return moj->Kill(SIGKILL);
    }

    // The running instance's state, asked as a new start asks it.
    std::optional<TInstanceState> Query()
    {
        TRunningInstance instance;
        if (!instance.Connect(InstanceServerPath(dir_ / "run")))
            return std::nullopt;
        std::optional<TInstanceState> state = instance.QueryState();
        instance.Finish();
        return state;
    }

    TempDir dir_;
};

TEST_F(HandOffProcessTest, SecondStartHandsItsFilesOverAndEnds)
{
    WriteFile(dir_ / "config/moj/moj.INI", "[Options]\nOutputKanjiCode=1\nConvWhenDropped=1\n");
    for (const char* name : {"a.txt", "b.txt", "C.TXT", "d.txt"})
        WriteFile(dir_ / name, kSjis);

    // The first converts its own file at start (/UE), so it is up once the file is EUC. The
    // converted text replaces the file by a rename: a new file under the old name.
    const ino_t unconverted = InodeOf(dir_ / "a.txt");
    std::unique_ptr<MojProcess> first = Start({"/UE", "a.txt"});
    ASSERT_TRUE(HandleEventsUntil([&] { return InodeOf(dir_ / "a.txt") != unconverted; })) << "the first start converts";
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), kEuc);
    ASSERT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the first start listens";
    EXPECT_EQ(*Query(), (TInstanceState{true, true, true, false, false}));

    const Finished second = Run({"b.txt", "C.TXT"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "");

    // C.TXT again: listed already under its own spelling, so the first says so; on the
    // offscreen platform on its standard error, where no box waits for an answer, and it is
    // ready for the next start at once.
    const Finished third = Run({"C.TXT"});
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.err, "");
    const Finished fourth = Run({"d.txt"});
    EXPECT_EQ(fourth.status, 0);
    EXPECT_EQ(fourth.err, "") << "the first is not kept busy by a box";
    EXPECT_EQ(ReadFile(dir_ / "b.txt"), kSjis) << "handed-over files are not converted by ConvWhenDropped";
    EXPECT_EQ(ReadFile(dir_ / "C.TXT"), kSjis);
    EXPECT_EQ(ReadFile(dir_ / "d.txt"), kSjis);

    // Killed, the first leaves its socket; the next first start listens all the same.
    const Finished killed = first->Kill(SIGKILL);
    const std::string notAdded = "1 個のファイルは、すでに選択されていたため追加されませんでした。\n";
    const size_t reported = killed.err.find(notAdded);
    EXPECT_NE(reported, std::string::npos) << killed.err;
    EXPECT_EQ(killed.err.find(notAdded, reported + 1), std::string::npos) << "C.TXT alone was not added";
    EXPECT_TRUE(FileExists(InstanceServerPath(dir_ / "run")));
    EXPECT_FALSE(Query().has_value());
    std::unique_ptr<MojProcess> next = Start({});
    EXPECT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the stale socket was not replaced";
    next->Kill(SIGKILL);
}

// A connection of the test's own to the running instance, speaking frames.
class RawPeer {
public:
    explicit RawPeer(const std::string& path)
    {
        socket_.connectToServer(QString::fromStdString(path));
        EXPECT_TRUE(socket_.waitForConnected(10000)) << path;
    }
    void Send(std::uint8_t kind, const std::string& payload = {})
    {
        QByteArray frame;
        frame.append(static_cast<char>(kHandOffVersion));
        frame.append(static_cast<char>(kind));
        for (int shift = 0; shift < 32; shift += 8)
            frame.append(static_cast<char>((payload.size() >> shift) & 0xFF));
        frame.append(payload.data(), static_cast<qsizetype>(payload.size()));
        socket_.write(frame);
        socket_.flush();
    }
    void Drop(const std::vector<std::string>& names)
    {
        std::string payload;
        for (const std::string& name : names)
            payload += name + std::string(1, '\0');
        Send(hkDrop, payload + std::string(1, '\0'));
    }
    // The window's answer that it has the names of the drop.
    bool Taken()
    {
        const QByteArray expected = QByteArray::fromHex("028200000000");
        HandleEventsUntil([&] { return socket_.bytesAvailable() >= expected.size(); }, std::chrono::seconds(60));
        return socket_.read(expected.size()) == expected;
    }

private:
    QLocalSocket socket_;
};

TEST_F(HandOffProcessTest, TenStartsAtOnceEndWithOneWindowListingAll)
{
    WriteFile(dir_ / "config/moj/moj.INI", "[Options]\nOutputKanjiCode=1\nConvWhenDropped=1\n");
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        WriteFile(dir_ / names.back(), kSjis);
    }
    WriteFile(dir_ / "z.txt", kSjis);
    std::vector<std::unique_ptr<MojProcess>> starts;
    for (const std::string& name : names)
        starts.push_back(Start({name}));
    std::vector<std::optional<Finished>> ends(starts.size());
    const auto ended = [&] {
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (!ends[i])
                ends[i] = starts[i]->Wait(std::chrono::milliseconds(0));
        return std::count_if(ends.begin(), ends.end(), [](const auto& end) { return end.has_value(); });
    };
    EXPECT_TRUE(HandleEventsUntil([&] { return ended() == 9; }, std::chrono::seconds(120)))
        << "all but one hand over and end";
    EXPECT_EQ(ended(), 9) << "one window";
    for (const std::optional<Finished>& end : ends) {
        if (end) {
            EXPECT_EQ(end->status, 0);
            EXPECT_EQ(end->err, "");
        }
    }
    // An ordinary drop of one more file starts a run over every waiting entry: all ten are listed.
    // z.txt, listed last, is converted last; its new file under the old name shows the run is
    // over without opening it, which would make the run skip it as in use.
    const ino_t unconverted = InodeOf(dir_ / "z.txt");
    RawPeer peer(InstanceServerPath(dir_ / "run"));
    peer.Drop({dir_ / "z.txt"});
    EXPECT_TRUE(peer.Taken());
    EXPECT_TRUE(HandleEventsUntil([&] { return InodeOf(dir_ / "z.txt") != unconverted; }));
    EXPECT_EQ(ReadFile(dir_ / "z.txt"), kEuc);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(dir_ / name), kEuc) << name << " was not listed";
}

TEST_F(HandOffProcessTest, InterleavedHandOffsAreBothLeftForTheUser)
{
    WriteFile(dir_ / "config/moj/moj.INI", "[Options]\nOutputKanjiCode=1\nConvWhenDropped=1\n");
    WriteFile(dir_ / "a.txt", kSjis);
    WriteFile(dir_ / "b.txt", kSjis);
    std::unique_ptr<MojProcess> first = Start({});
    ASSERT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the first start listens";
    RawPeer a(InstanceServerPath(dir_ / "run"));
    RawPeer b(InstanceServerPath(dir_ / "run"));
    a.Send(hkInstanceMessage);
    b.Send(hkInstanceMessage);
    ASSERT_TRUE(Query().has_value()); // both messages are in before the drops
    a.Drop({dir_ / "a.txt"});
    EXPECT_TRUE(a.Taken());
    b.Drop({dir_ / "b.txt"});
    EXPECT_TRUE(b.Taken());
    // A run a drop starts is over before its answer.
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), kSjis);
    EXPECT_EQ(ReadFile(dir_ / "b.txt"), kSjis) << "the second hand-off was converted as an ordinary drop";
}

// Blocks until connected, or fails after ten seconds.
int ConnectSilently(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(HandOffProcessTest, AFloodOfSilentConnectionsLeavesTheWindowServing)
{
    WriteFile(dir_ / "b.txt", kSjis);
    std::unique_ptr<MojProcess> first = Start({});
    ASSERT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the first start listens";
    // Few descriptors left to it, so that the flood is more than it could hold.
    const rlimit few{128, 128};
    ASSERT_EQ(::prlimit(first->Pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> flood;
    for (int i = 0; i < 400; ++i) {
        const int fd = ConnectSilently(InstanceServerPath(dir_ / "run"));
        if (fd < 0)
            break;
        flood.push_back(fd);
    }
    EXPECT_EQ(flood.size(), 400u) << "the server went away";
    const Finished second = Run({"b.txt"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    for (const int fd : flood)
        ::close(fd);
    EXPECT_TRUE(Query().has_value());
}

TEST_F(HandOffProcessTest, AnotherUsersThingInTheSocketsPlaceStopsTheStart)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    const std::string tmp = dir_ / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);
    const std::string mine = dir_ / "mine";
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    const std::string place = tmp + "/moj-" + std::to_string(::geteuid());
    WriteFile(dir_ / "a.txt", kSjis);
    struct Case {
        const char* name;
        std::function<int()> squat; // run as nobody; 0 when done
    };
    const Case cases[] = {
        {"a directory of its own", [&] { return ::mkdir(place.c_str(), 0777) == 0 && ::chmod(place.c_str(), 0777) == 0 ? 0 : errno; }},
        {"a link to a directory of the user's", [&] { return ::symlink(mine.c_str(), place.c_str()) == 0 ? 0 : errno; }},
        {"a listening socket", [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, place.c_str(), sizeof address.sun_path - 1);
             return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0 ? 0 : errno;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherProcess squatter([&]() -> int64_t {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
                return -1;
            return c.squat();
        });
        ASSERT_EQ(squatter.Result(std::chrono::seconds(10)), std::optional<int64_t>(0));
        const Finished start = Run({"a.txt"}, false);
        EXPECT_EQ(start.status, 1);
        EXPECT_NE(start.err.find(place + " は、このユーザー専用のディレクトリではありません"), std::string::npos)
            << start.err;
        struct stat st;
        EXPECT_EQ(::lstat(place.c_str(), &st), 0) << "left as it was";
        EXPECT_EQ(st.st_uid, kNobody);
        (void)!::rmdir(place.c_str());
        (void)!::unlink(place.c_str());
    }
    // Once the place is free the start makes the directory itself and serves from it.
    std::unique_ptr<MojProcess> first = Start({}, false);
    EXPECT_TRUE(HandleEventsUntil([&] { return FileExists(InstanceServerPath("", tmp)); }));
    struct stat st;
    ASSERT_EQ(::lstat(place.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const Finished second = Run({"a.txt"}, false);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err.find("MOJ"), std::string::npos) << second.err; // Qt's own notes aside
}

} // namespace
