// The hand-off between two starts: which start hands off, what the new start sends in which
// state of the running instance, and how the instance's server takes connections and requests.
// The new start runs in a thread of its own beside the event loop that serves it.

#include "hand_off_fixture.h"

#include "app/hand_off.h"
#include "app/instance_message.h"
#include "config/settings_file.h"
#include "config/show_command.h"
#include "support/child_process.h"
#include "support/message_script.h"
#include "support/other_process.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace moj::test;
using Calls = std::vector<std::string>;
using Names = std::vector<std::string>;
using moj::ui::MsgKind;

const std::string kBusy = "すでに起動されている MOJ は、ビジー状態であるか、まだアクティブなダイアログボックスがあります。";
const std::string kTooLarge = "Drag && Drop に使用するメモリブロックのサイズが最大値を超えました。";

// Main window present, drops accepted, window enabled. These three flags are bits 0 to 2 of the
// state answer, so this state goes over the wire as 1 + 2 + 4 = 07.
const TInstanceState kReady{true, true, true, false, false};

// The running instance's window: its state as a test sets it, and every request in order. It
// takes each drop at once unless told to hold it, or to do something else with it.
class FakeWindow : public TInstanceWindow {
public:
    TInstanceState State = kReady;
    Calls Received;
    bool HoldDrops = false;
    std::vector<std::function<void()>> Held;
    // When set, it runs in place of the taking: the fake then drops the callback without calling
    // it, whatever HoldDrops says.
    std::function<void()> OnDrop;

    TInstanceState InstanceState() const override { return State; }
    void SetShowState(int showCommand) override { Received.push_back("show " + std::to_string(showCommand)); }
    void Activate(const std::string& token) override
    {
        Received.push_back(token.empty() ? "activate" : "activate " + token);
    }
    void RepaintNow() override { Received.push_back("repaint"); }
    void PostDrop(std::vector<std::string> names, bool handOff, std::function<void()> taken) override
    {
        // The names are joined with blanks into one entry, so a drop of two files reads "drop /a
        // /b" and an empty one just "drop". The prefix tells whether the server marked it as a
        // hand-off.
        std::string call = handOff ? "hand-off drop" : "drop";
        for (const std::string& name : names)
            call += " " + name;
        // Recorded before the callback is dealt with, so a test sees the drop even when its sender
        // gets no answer.
        Received.push_back(call);
        if (OnDrop)
            OnDrop();
        else if (HoldDrops)
            Held.push_back(std::move(taken));
        else
            taken();
    }
};

// A frame as the wire format defines it: version, kind, little-endian length, payload.
std::string Frame(std::uint8_t kind, const std::string& payload = {})
{
    std::string frame = {static_cast<char>(kHandOffVersion), static_cast<char>(kind)};
    // Lowest byte first: a payload of 300 bytes (0x12C) gives the length bytes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((payload.size() >> shift) & 0xFF);
    return frame + payload;
}

std::string RealDir(const std::string& dir)
{
    // Full names come back with symbolic links resolved, and the scratch directory may lie behind
    // one. The added slash lets a test append a file name directly; if the path can't be resolved,
    // it is returned as given, without a slash.
    char resolved[PATH_MAX];
    return ::realpath(dir.c_str(), resolved) != nullptr ? std::string(resolved) + "/" : dir;
}

// A socket file that nobody listens on, as an instance killed with SIGKILL leaves it.
void LeaveStaleSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind alone creates the file, and closing the descriptor does not remove it. Since listen was
    // not called, a later connect to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
    ASSERT_TRUE(FileExists(path));
}

// Each test plays both sides in one process. The running instance is server_ over window_, served
// by the event loop of the test's thread; the new start runs in a thread made by Decide. Runtime
// directory, settings, home and working directory all lie in dir_, so both sides agree on the
// socket's path.
class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreApp();
        RegisterInstanceMessage();
        ASSERT_NE(InstanceMessage, 0);
        runtime_ = dir_ / "run";
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        env_.Set("XDG_RUNTIME_DIR", runtime_);
        env_.Set("XDG_CONFIG_HOME", dir_ / "config");
        env_.Set("HOME", dir_.Path());
        // The program path, like the working directory below, belongs to the whole process, so the
        // old value is kept for TearDown.
        oldProgram_ = ProgramPath();
        SetProgramPath(dir_ / "bin/moj");
        char cwd[PATH_MAX];
        oldCwd_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        // Relative names and wildcards in a test's arguments are looked up from here, in the
        // start's thread too.
        ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    }

    void TearDown() override
    {
        // The server goes while the window it refers to and the counter its signal handler
        // increments still exist. closed_ is declared after server_, so leaving this to the
        // destructors would end the counter first.
        server_.reset();
        (void)!::chdir(oldCwd_.c_str());
        SetProgramPath(oldProgram_);
    }

    void WriteIni(const std::string& text)
    {
        ::mkdir((dir_ / "config").c_str(), 0700);
        ::mkdir((dir_ / "config/moj").c_str(), 0700);
        // The two directories may be there from an earlier call in the same test, which is why
        // their creation isn't checked; the settings file itself is written afresh.
        WriteFile(dir_ / "config/moj/moj.INI", text);
    }

    std::string ServerPath() const { return InstanceServerPath(runtime_); }

    // The running instance's server over window_.
    void Serve()
    {
        server_ = std::make_unique<TInstanceServer>(window_);
        // Connected before Listen, so that no closing goes uncounted. The count runs on through
        // the whole test, even when server_ is replaced; whoever waits for a closing compares it
        // with a value taken earlier.
        QObject::connect(server_.get(), &TInstanceServer::ConnectionClosed, [this] { ++closed_; });
        ASSERT_TRUE(server_->Listen(ServerPath()));
    }

    // A new start up to its decision, beside the event loop: its exit status when it must end.
    std::optional<int> Decide(const Names& arguments, int showCommand = swShowNormal)
    {
        std::optional<int> status;
        // The start blocks until the instance answers, and the instance can answer only while this
        // thread handles events. Called directly from here, the two would wait for each other.
        std::unique_ptr<QThread> start(QThread::create([&] {
            TStartupLock lock;
            status = HandOffToRunningInstance(arguments, showCommand, lock);
        }));
        start->start();
        EXPECT_TRUE(HandleEventsUntil([&] { return start->isFinished(); }, std::chrono::seconds(60)))
            << "the new start hangs";
        // status is written by the other thread and read here only after the join.
        start->wait();
        return status;
    }
    bool RunStart(const Names& arguments, int showCommand = swShowNormal)
    {
        // True for any exit status, a failed hand-off's 1 included; false means that the start
        // goes on to become an instance itself.
        return Decide(arguments, showCommand).has_value();
    }

    // A new start that reaches the server; returns once the server has handled its connection.
    bool HandOff(const Names& arguments, int showCommand = swShowNormal)
    {
        // Taken before the start runs, because its connection may already be closed when Decide
        // returns. Waiting for the count to rise ensures that the server is through with the
        // connection before a test looks at window_.Received. Without a server to reach, this
        // would wait in vain; RunStart is for those cases.
        const int before = closed_;
        const std::optional<int> status = Decide(arguments, showCommand);
        EXPECT_TRUE(HandleEventsUntil([&] { return closed_ > before; })) << "the connection never ended";
        return status.has_value();
    }

    TempDir dir_;
    std::string runtime_;
    FakeWindow window_;
    std::unique_ptr<TInstanceServer> server_;
    int closed_ = 0;

private:
    // Declared after dir_, so the environment is put back before the scratch directory it points
    // into is removed.
    ScopedEnv env_;
    std::string oldProgram_;
    std::string oldCwd_;
};

// The decision alone, without a server: an option before any "--" or ConvWhenExecuted=1 keeps the
// start from handing off, while names do not.
TEST_F(HandOffTest, OnlyAStartWithoutOptionsHandsOff)
{
    struct Case {
        const char* name;
        const char* ini; // null: no settings file
        Names arguments;
        bool handsOff;
    };
    const char* const convWhenExecuted = "[Options]\nConvWhenExecuted=1\n";
    const Case cases[] = {
        {"no arguments", nullptr, {}, true},
        {"file names and a wildcard", nullptr, {"a.txt", "*.doc"}, true},
        {"an absolute path is no option", nullptr, {"/tmp/a.txt"}, true},
        {"an option after a name", nullptr, {"a.txt", "/E"}, false},
        {"an option with a dash", nullptr, {"-e", "a.txt"}, false},
        {"the output option", nullptr, {"/O", "out.txt"}, false},
        {"names after --, dashed or not", nullptr, {"--", "-e", "/E", "a.txt"}, true},
        {"an option before --", nullptr, {"/E", "--", "a.txt"}, false},
        {"ConvWhenExecuted=1, no arguments", convWhenExecuted, {}, false},
        {"ConvWhenExecuted=1, names", convWhenExecuted, {"a.txt"}, false},
        {"ConvWhenExecuted=0", "[Options]\nConvWhenExecuted=0\n", {"a.txt"}, true},
        {"ConvWhenExecuted out of range counts as 0", "[Options]\nConvWhenExecuted=2\n", {"a.txt"}, true},
    };
    // The settings file is removed ahead of each case, so that a case with a null ini does not
    // read the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((dir_ / "config/moj/moj.INI").c_str());
        if (c.ini != nullptr)
            WriteIni(c.ini);
        EXPECT_EQ(ShouldHandOff(c.arguments), c.handsOff);
    }
}

TEST_F(HandOffTest, NamesGoAsFullPathsSpelledAsTheFileSystemDoes)
{
    // Each name tries one rule of "*.doc": B.doc and c.doc match, d.DOC differs in case, e.txt has
    // another ending and .hidden.doc starts with a dot. The directory x.doc made below matches by
    // name but is no file.
    for (const char* name : {"a.txt", "B.doc", "c.doc", "d.DOC", "e.txt", ".hidden.doc"})
        WriteFile(dir_ / name, "x");
    ASSERT_EQ(::mkdir((dir_ / "x.doc").c_str(), 0700), 0);
    Serve();
    MessageScript boxes;
    EXPECT_TRUE(HandOff({"a.txt", "*.doc"}));
    const std::string dir = RealDir(dir_.Path());
    // The calls come in the order in which the start sends them: show state, activation, repaint,
    // then the names. Within the drop, a.txt leads because its argument came first, followed by
    // the matches of the wildcard.
    EXPECT_EQ(window_.Received,
              (Calls{"show 1", "activate", "repaint", "hand-off drop " + dir + "a.txt " + dir + "B.doc " + dir + "c.doc"}));
    EXPECT_TRUE(boxes.Boxes().empty());

    // After "--" a name that looks like an option is a name.
    WriteFile(dir_ / "-e", "x");
    window_.Received.clear();
    EXPECT_TRUE(HandOff({"--", "-e"}));
    EXPECT_EQ(window_.Received, (Calls{"show 1", "activate", "repaint", "hand-off drop " + dir + "-e"}));
}

// When the arguments yield no file, no drop is sent, not even an empty one, and the calls end with
// the repaint. The show command reaches the window as the start received it.
TEST_F(HandOffTest, WithoutFilesTheInstanceOnlyComesForward)
{
    struct Case {
        const char* name;
        Names arguments;
        int showCommand;
    };
    ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0700), 0);
    const Case cases[] = {
        {"no arguments", {}, swShowNormal},
        {"a name that matches no file", {"none.txt"}, swShowNormal},
        {"a directory", {"sub"}, swShowNormal},
        {"started maximised", {}, swShowMaximized},
        {"started minimised", {"none.txt"}, swShowMinNoActive},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.Received.clear();
        MessageScript boxes;
        EXPECT_TRUE(HandOff(c.arguments, c.showCommand));
        EXPECT_EQ(window_.Received, (Calls{"show " + std::to_string(c.showCommand), "activate", "repaint"}));
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST_F(HandOffTest, ABusyInstanceGetsAWarningAndNoFiles)
{
    struct Case {
        const char* name;
        TInstanceState state;
        bool warned;
        Calls received;
    };
    // The first three flags decide here. Without drops the window is still shown and activated;
    // when it is disabled, it is only activated, with no show state. Neither case gets a repaint
    // or a drop. Without a main window the start sends nothing and shows no warning.
    const Case cases[] = {
        {"converting: brought forward", {true, false, true, false, false}, true, {"show 1", "activate"}},
        {"a modal dialog: the dialog comes forward", {true, true, false, false, false}, true, {"activate"}},
        {"both", {true, false, false, true, false}, true, {"activate"}},
        {"no main window: nothing", {false, true, true, false, false}, false, {}},
    };
    WriteFile(dir_ / "a.txt", "x");
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.State = c.state;
        window_.Received.clear();
        MessageScript boxes;
        EXPECT_TRUE(HandOff({"a.txt"})) << "the start ends whatever the instance does";
        EXPECT_EQ(boxes.Texts(), c.warned ? Names{kBusy} : Names{});
        // Looked at only when a box is expected, since the list of boxes is empty otherwise.
        if (c.warned) {
            EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Warning);
        }
        EXPECT_EQ(window_.Received, c.received);
    }
}

// Even without the directory in front, each name has 4 + 230 + 4 = 238 bytes and a closing 0, so
// 300 of them take 71700 bytes, more than the 65536 of 64 KB.
TEST_F(HandOffTest, NamesBeyondOneDropBlockAreAnErrorAndNothingIsDropped)
{
    // 300 names of some 250 bytes: more than the 64 KB a drop block holds.
    for (int i = 0; i < 300; ++i)
        WriteFile(dir_ / (std::to_string(1000 + i) + std::string(230, 'n') + ".txt"), "x");
    Serve();
    MessageScript boxes;
    EXPECT_TRUE(HandOff({"*.txt"}));
    EXPECT_EQ(boxes.Texts(), Names{kTooLarge});
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Error);
    // The size error comes after the window was brought forward: the first three requests have
    // gone out, and the drop alone is missing.
    EXPECT_EQ(window_.Received, (Calls{"show 1", "activate", "repaint"}));
}

TEST_F(HandOffTest, WithoutARunningInstanceTheStartGoesOn)
{
    WriteFile(dir_ / "a.txt", "x");
    // The order matters: the stale socket file stays in place once made, so the round without a
    // socket has to come first.
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a socket left by a crash" : "no socket");
        if (stale)
            LeaveStaleSocket(ServerPath());
        MessageScript boxes;
        EXPECT_FALSE(RunStart({"a.txt"}));
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST_F(HandOffTest, AnOptionMakesAFullInstanceEvenWithOneRunning)
{
    // The server is up and ready, so it is the start's own choice not to hand off: first because
    // of /E, then, with plain names, because of the setting.
    Serve();
    EXPECT_FALSE(RunStart({"/E", "a.txt"}));
    WriteIni("[Options]\nConvWhenExecuted=1\n");
    EXPECT_FALSE(RunStart({"a.txt"}));
}

TEST_F(HandOffTest, ServerReplacesAStaleSocketButNotALiveOne)
{
    LeaveStaleSocket(ServerPath());
    Serve();
    EXPECT_TRUE(HandOff({}));
    EXPECT_EQ(window_.Received, (Calls{"show 1", "activate", "repaint"}));

    FakeWindow other;
    TInstanceServer second(other);
    // Listen connects to the socket to find out whether somebody serves it, and the first server
    // counts that connection as well. Unless its closing is awaited, the HandOff below could take
    // it for the end of its own connection and return too early.
    const int probed = closed_;
    EXPECT_FALSE(second.Listen(ServerPath())) << "a running instance keeps its socket";
    HandleEventsUntil([&] { return closed_ > probed; }); // the look it took at the first
    window_.Received.clear();
    EXPECT_TRUE(HandOff({}));
    EXPECT_EQ(window_.Received.size(), 3u) << "the first server still serves";
    EXPECT_TRUE(other.Received.empty());
}

TEST_F(HandOffTest, MalformedRequestsCloseTheConnection)
{
    struct Case {
        const char* name;
        std::string bytes; // a state query follows unless the drop is taken
        const char* answer; // what comes back, in hex; null: the connection is closed
        Calls received;
    };
    // With its two zeros this payload is exactly kMaxNamesBytes long; the next one, a character
    // longer, exceeds the limit by one byte.
    const std::string atLimit(kMaxNamesBytes - 2, 'a'); // the name, its 0, the list's 0
    const std::string overLimit(kMaxNamesBytes - 1, 'a');
    // Version 02, kind 81, length 1 in four bytes, then the flags of kReady. The answer to a drop
    // below has kind 82 and length 0.
    const char* const state = "02 81 01 00 00 00 07"; // window, drops, enabled
    const char* const taken = "02 82 00 00 00 00";
    const std::string longToken(kMaxActivationToken + 1, 't');
    // Sound frames ahead of a broken one are still carried out, and nothing after it is. The
    // length case sends 00 00 01 00, which is 65536 little-endian, with no payload: it must be
    // refused on the header alone, not after a wait for the bytes. Literals with zeros inside are
    // given their length, as they would otherwise end at the first 0.
    const Case cases[] = {
        {"a state query alone", "", state, {}},
        {"activate", Frame(hkActivate), state, {"activate"}},
        {"activate with a token", Frame(hkActivate, "tok_1:2"), state, {"activate tok_1:2"}},
        {"a drop at the limit of a drop block: taken", Frame(hkDrop, atLimit + std::string(2, '\0')), taken,
         {"drop " + atLimit}},
        {"an empty drop", Frame(hkDrop, std::string(1, '\0')), taken, {"drop"}},
        {"a request after the drop", Frame(hkDrop, std::string("a\0\0", 3)) + Frame(hkRepaint), nullptr,
         {"drop a"}},
        {"another version", "\x01" + Frame(hkQueryState).substr(1), nullptr, {}},
        {"an unknown kind", Frame(0x7F), nullptr, {}},
        {"an answer sent as a request", Frame(hkState, std::string(1, '\x07')), nullptr, {}},
        {"a payload where none belongs", Frame(hkRepaint, "x"), nullptr, {}},
        {"a token with a blank", Frame(hkActivate, "a b"), nullptr, {}},
        {"a token too long", Frame(hkActivate, longToken), nullptr, {}},
        {"a show state without its byte", Frame(hkShowState), nullptr, {}},
        {"a drop beyond the limit", Frame(hkDrop, overLimit + std::string(2, '\0')), nullptr, {}},
        {"a length beyond the limit, no payload", Frame(hkDrop).substr(0, 2) + std::string("\x00\x00\x01\x00", 4),
         nullptr, {}},
        {"names without the list's end", Frame(hkDrop, std::string("a\0", 2)), nullptr, {}},
        {"an empty name inside the list", Frame(hkDrop, std::string("a\0\0b\0", 5)), nullptr, {}},
        {"a drop that is no list", Frame(hkDrop), nullptr, {}},
        {"a sound request, then a broken one", Frame(hkActivate) + Frame(0x7F) + Frame(hkRepaint), nullptr,
         {"activate"}},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.Received.clear();
        const int before = closed_;
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(ServerPath()));
        ASSERT_TRUE(peer.waitForConnected(5000));
        const bool drop = c.answer != nullptr && std::string(c.answer) == taken;
        // Frames are handled in order, so the answer to the appended query shows that the frames
        // before it were accepted. In the broken cases it gives the server something it would
        // answer if it had kept the connection. After a drop a further request closes the
        // connection, so none is added there.
        const std::string bytes = c.bytes + (drop ? std::string() : Frame(hkQueryState));
        peer.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Two digits and a blank per byte, with no blank after the last: the 17 characters of "02
        // 82 00 00 00 00" give (17 + 1) / 3 = 6 bytes. A case without an answer takes 1, so that
        // any byte ends the wait.
        const qint64 size = c.answer != nullptr ? static_cast<qint64>((std::strlen(c.answer) + 1) / 3) : 1;
        ASSERT_TRUE(HandleEventsUntil([&] { return peer.bytesAvailable() >= size || closed_ > before; }));
        if (c.answer != nullptr)
            EXPECT_EQ(peer.read(size).toHex(' ').toStdString(), c.answer);
        else
            EXPECT_TRUE(HandleEventsUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(window_.Received, c.received);
        peer.abort();
        // Each closing is awaited before the next case takes its count; a late one would look like
        // the next connection being refused. Where the server has closed already, this returns at
        // once.
        HandleEventsUntil([&] { return closed_ > before; });
    }
}

// Run in a child as nobody: connects to the socket, sends bytes and reports what came back.
enum PeerOutcome : int64_t { poCannotConnect = 1, poClosed = 2, poAnswered = 3, poLeftOpen = 4, poNotNobody = 5 };

int64_t ConnectAsNobody(const std::string& path, const std::string& bytes)
{
    // Groups and group id go first: once the user id has changed, the process no longer has the
    // right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
        return poNotNobody;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return poCannotConnect;
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    // A closed connection makes the descriptor readable too, so running into the ten seconds means
    // that the server neither answered nor closed.
    if (::poll(&p, 1, 10000) != 1)
        return poLeftOpen;
    char c;
    // Zero bytes (end of stream) and an error such as a reset both count as closed.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) > 0 ? poAnswered : poClosed;
}

TEST_F(HandOffTest, APeerOfAnotherUserIsRefused)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to connect as another user";
    struct Case {
        const char* name;
        bool openToAll; // the socket's permissions opened, so that only the uid check is left
        PeerOutcome outcome;
    };
    const Case cases[] = {
        {"the socket as the server made it", false, poCannotConnect},
        {"a socket anyone may connect to", true, poClosed},
    };
    WriteFile(dir_ / "a.txt", "x");
    // Other users may now pass through both directories but not list them. Otherwise the
    // connection would fail at a directory, and the first case would say nothing about the
    // socket's own permissions.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(runtime_.c_str(), 0711), 0);
    Serve();
    // The state query leads because it would be answered at once, which tells an accepted peer
    // from a refused one. The other frames would leave a trace in window_.Received.
    const std::string bytes = Frame(hkQueryState) + Frame(hkActivate) + Frame(hkInstanceMessage)
        + Frame(hkDrop, dir_ / "a.txt" + std::string(2, '\0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.openToAll) {
            // The permissions stay open from here on, so the case that checks them as the server
            // made them has to come first.
            ASSERT_EQ(::chmod(ServerPath().c_str(), 0777), 0);
        } else {
            struct stat st;
            ASSERT_EQ(::stat(ServerPath().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << "owner-only";
        }
        OtherProcess peer([&] { return ConnectAsNobody(ServerPath(), bytes); });
        std::optional<int64_t> outcome;
        // The child's result is polled without waiting, because the server can refuse the
        // connection only while this thread handles events.
        EXPECT_TRUE(HandleEventsUntil([&] {
            outcome = peer.Result(std::chrono::milliseconds(0));
            return outcome.has_value();
        }));
        EXPECT_EQ(outcome, std::optional<int64_t>(c.outcome));
        EXPECT_TRUE(window_.Received.empty());
    }
}

TEST_F(HandOffTest, AListenerOfAnotherUserIsNoRunningInstance)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to listen as another user";
    // A directory anyone may write to, as /tmp is when XDG_RUNTIME_DIR is unset.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);
    const std::string shared = dir_ / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, and so the wide permissions with the sticky bit are set
    // separately.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = InstanceServerPath(shared);
    OtherProcess impostor([&]() -> int64_t {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::umask(0);
        // With the umask cleared the socket is open to everyone, so connecting to it would
        // succeed. What is left to turn the start away is whose socket it is.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
            return errno;
        return 0; // the socket stays open until the test ends
    });
    ASSERT_EQ(impostor.Result(std::chrono::seconds(10)), std::optional<int64_t>(0));
    ScopedEnv env;
    // Replaces the fixture's runtime directory, so that the start looks for its instance at the
    // other user's socket; env puts the value back when the test ends.
    env.Set("XDG_RUNTIME_DIR", shared);
    WriteFile(dir_ / "a.txt", "x");
    MessageScript boxes;
    // The start goes on as if no instance were running, and shows no box about it.
    EXPECT_FALSE(RunStart({"a.txt"})) << "the files would have gone to another user";
    EXPECT_TRUE(boxes.Boxes().empty());
    TInstanceServer server(window_);
    EXPECT_FALSE(server.Listen(path)) << "another user's socket is neither replaced nor served";
}

} // namespace

namespace {

// A raw peer of the server that sends frames one by one, as a start does.
class Peer {
public:
    explicit Peer(const std::string& path)
    {
        // Connecting to a listening Unix socket needs no accept, so this may block although the
        // server lives in the same thread. The server learns of the peer when events are next
        // handled.
        socket_.connectToServer(QString::fromStdString(path));
        EXPECT_TRUE(socket_.waitForConnected(5000));
    }
    void Send(const std::string& bytes)
    {
        socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Writes the bytes out now, not at the next turn of the event loop, so that frames of
        // different peers arrive in the order of the test's calls.
        socket_.flush();
    }
    QLocalSocket& Socket() { return socket_; }

private:
    QLocalSocket socket_;
};

} // namespace

TEST_F(HandOffTest, InterleavedHandOffsEachMarkTheirOwnDrop)
{
    Serve();
    const std::size_t before = window_.Received.size();
    Peer a(ServerPath()), b(ServerPath()), c(ServerPath());
    // Sends one frame and waits until the window has received that many calls in all. A closed
    // connection ends the wait as well, so a refused frame shows up at once and not after the full
    // wait.
    const auto step = [&](Peer& peer, const std::string& bytes, std::size_t calls) {
        peer.Send(bytes);
        ASSERT_TRUE(HandleEventsUntil([&] { return window_.Received.size() >= before + calls || closed_ > 0; }));
    };
    // Both announcements are sent before either drop, and c sends none. A mark kept once for the
    // whole server would give c's drop to a hand-off, or lose b's.
    a.Send(Frame(hkInstanceMessage));
    b.Send(Frame(hkInstanceMessage));
    ASSERT_TRUE(HandleEventsUntil([&] { return server_->ConnectionCount() == 3; }));
    // Lets the server read the announcements waiting on the connections it has just accepted.
    QCoreApplication::processEvents();
    // Four bytes: the name "/a", its 0 and the 0 that ends the list.
    step(a, Frame(hkDrop, std::string("/a\0\0", 4)), 1);
    step(c, Frame(hkDrop, std::string("/c\0\0", 4)), 2);
    step(b, Frame(hkDrop, std::string("/b\0\0", 4)), 3);
    EXPECT_EQ(window_.Received, (Calls{"hand-off drop /a", "drop /c", "hand-off drop /b"}))
        << "only a drop whose own connection announced it is a hand-off";
}

TEST_F(HandOffTest, TheStartEndsWellOnlyOnceTheWindowHasTheNames)
{
    struct Case {
        const char* name;
        std::function<void()> onDrop; // what the window does with the drop; null: takes it
        std::optional<int> status;
        Names boxes;
    };
    const std::string noAnswer = std::string(moj_msg::kNoAnswer) + "。";
    // A status of 0 needs the window's answer; if the connection ends first, the status is 1 and a
    // box says so. The server is deleted through a timer because the drop is delivered from inside
    // it, and it must not go while its own call is still running.
    const Case cases[] = {
        {"taken", nullptr, 0, {}},
        {"the window goes away first", [this] { QTimer::singleShot(0, [this] { server_.reset(); }); }, 1, {noAnswer}},
    };
    WriteFile(dir_ / "a.txt", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve();
        window_.OnDrop = c.onDrop;
        MessageScript boxes;
        EXPECT_EQ(Decide({"a.txt"}), c.status);
        EXPECT_EQ(boxes.Texts(), c.boxes);
        server_.reset();
    }

    // An instance that answers the state query but closes on anything else, as one that
    // refuses the frame.
    window_.OnDrop = nullptr;
    // Takes over the path that server_ has given up, so the start finds it as it would a real
    // instance.
    QLocalServer refusing;
    ASSERT_TRUE(refusing.listen(QString::fromStdString(ServerPath())));
    // Declared after refusing, so the sockets are deleted first. They are children of the server,
    // which would otherwise delete them before these pointers do.
    std::vector<std::unique_ptr<QLocalSocket>> accepted;
    QObject::connect(&refusing, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = refusing.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [socket] {
            const QByteArray request = socket->readAll();
            // The start is told 07, a ready instance, and so goes on to send its requests; the
            // first of them costs it the connection.
            if (request == QByteArray::fromStdString(Frame(hkQueryState)))
                socket->write(QByteArray::fromStdString(Frame(hkState, std::string(1, '\x07'))));
            else
                socket->abort();
        });
        accepted.emplace_back(socket);
    });
    MessageScript boxes;
    EXPECT_EQ(Decide({"a.txt"}), std::optional<int>(1));
    EXPECT_EQ(boxes.Texts(), Names{noAnswer});
}

TEST_F(HandOffTest, AStartWaitsForTheStartBeforeItThenHandsOff)
{
    WriteFile(dir_ / "a.txt", "x");
    // The start before it, still creating its window.
    TStartupLock before;
    // Held under the path that the start derives from the same server path, so the two compete for
    // one lock.
    ASSERT_TRUE(before.Acquire(StartupLockPath(ServerPath()), std::chrono::seconds(0)));
    std::optional<int> status;
    bool done = false;
    std::unique_ptr<QThread> start(QThread::create([&] {
        TStartupLock lock;
        status = HandOffToRunningInstance({"a.txt"}, swShowNormal, lock);
        done = true;
    }));
    MessageScript boxes;
    start->start();
    // It has not found the instance that is not listening yet: it waits for the lock.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    // Listening must begin before the lock is released. The other way round, the waiting start
    // could get the lock, find no instance and go on to open a window of its own.
    Serve();
    before.Release();
    EXPECT_TRUE(HandleEventsUntil([&] { return start->isFinished(); }, std::chrono::seconds(60)));
    start->wait();
    EXPECT_EQ(status, std::optional<int>(0)) << "it handed off instead of opening a window";
    // The drop is the last request of a hand-off, so finding it at the back shows that all of them
    // arrived.
    EXPECT_EQ(window_.Received.back(), "hand-off drop " + RealDir(dir_.Path()) + "a.txt");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HandOffTest, SilentAndSurplusConnectionsGoAndTheServerStays)
{
    Serve();
    // At most four connections, each closed after 300 ms of silence, so that twelve silent peers
    // try both limits in a short time.
    server_->SetLimits(4, std::chrono::milliseconds(300));
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    std::size_t most = 0;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(QString::fromStdString(ServerPath()));
        ASSERT_TRUE(silent.back()->waitForConnected(5000));
        // Waits until every connection made so far is accounted for, as open or as closed. After
        // the twelfth that may be 4 open and 8 closed. Sampled sooner, the count could miss one
        // that the server has not yet seen.
        HandleEventsUntil([&] { return closed_ + static_cast<int>(server_->ConnectionCount()) >= i + 1; });
        most = std::max(most, server_->ConnectionCount());
    }
    EXPECT_LE(most, 4u) << "at most four at once";
    EXPECT_TRUE(HandleEventsUntil([&] { return server_->ConnectionCount() == 0; })) << "silent ones are closed";
    for (const auto& socket : silent)
        EXPECT_TRUE(HandleEventsUntil([&] { return socket->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(server_->IsListening());
    EXPECT_TRUE(FileExists(ServerPath()));
    window_.Received.clear();
    // The limits still apply here, so a proper start gets through once the silent peers have gone.
    EXPECT_TRUE(HandOff({}));
    EXPECT_EQ(window_.Received, (Calls{"show 1", "activate", "repaint"}));
}

TEST_F(HandOffTest, TheActivationTokenGoesWithTheActivation)
{
    struct Case {
        const char* name;
        const char* wayland; // XDG_ACTIVATION_TOKEN; null: unset
        const char* x11;     // DESKTOP_STARTUP_ID
        const char* activate;
    };
    // The Wayland variable is preferred when both are set. "bad token" contains a blank, which the
    // server would refuse along with the connection; the start leaves such a token out and still
    // activates the window.
    const Case cases[] = {
        {"none", nullptr, nullptr, "activate"},
        {"Wayland's", "wl-token-1", nullptr, "activate wl-token-1"},
        {"X11's", nullptr, "kde-1234_TIME5678", "activate kde-1234_TIME5678"},
        {"both: Wayland's", "wl-token-2", "x-1_TIME2", "activate wl-token-2"},
        {"a token that is no token", "bad token", nullptr, "activate"},
    };
    Serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unsetenv("XDG_ACTIVATION_TOKEN");
        ::unsetenv("DESKTOP_STARTUP_ID");
        if (c.wayland != nullptr)
            ::setenv("XDG_ACTIVATION_TOKEN", c.wayland, 1);
        if (c.x11 != nullptr)
            ::setenv("DESKTOP_STARTUP_ID", c.x11, 1);
        // The variables are removed again before the hand-off, so the token that arrives must be
        // the one kept by this call.
        CaptureActivationToken();
        ::unsetenv("XDG_ACTIVATION_TOKEN");
        ::unsetenv("DESKTOP_STARTUP_ID");
        window_.Received.clear();
        EXPECT_TRUE(HandOff({}));
        EXPECT_EQ(window_.Received, (Calls{"show 1", c.activate, "repaint"}));
    }
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    // With both variables unset this clears the token kept from the last case, which later tests
    // in the same process would otherwise send.
    CaptureActivationToken();
}

TEST_F(HandOffTest, WithoutARuntimeDirectoryTheSocketLivesInOneOfTheUsersOwn)
{
    const std::string uid = std::to_string(::geteuid());
    const std::string tmp = dir_ / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string own = tmp + "/moj-" + uid;
    // A runtime directory counts only if it is an absolute path: both "" and "relative" fall back
    // to a directory named after the user id under tmp. A slash at the end of tmp is not doubled,
    // and an empty tmp means /tmp.
    EXPECT_EQ(InstanceServerPath("", tmp), own + "/MOJW_MESSAGE_1-" + uid);
    EXPECT_EQ(InstanceServerPath("relative", tmp + "/"), own + "/MOJW_MESSAGE_1-" + uid);
    EXPECT_EQ(InstanceServerPath("", ""), "/tmp/moj-" + uid + "/MOJW_MESSAGE_1-" + uid);
    EXPECT_EQ(InstanceServerPath(runtime_, tmp), runtime_ + "/MOJW_MESSAGE_1-" + uid);

    struct Case {
        const char* name;
        std::function<void()> make; // what lies at the directory's place before
        bool rootOnly;
        bool accepted;
    };
    const std::string target = dir_ / "target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    // Accepted is a real directory of the user's own with no access for others, made on the spot
    // if nothing is there. Ownership alone is not enough, as 0755 shows, and a link is refused
    // even though it leads to a directory that would pass.
    const Case cases[] = {
        {"nothing: made", [] {}, false, true},
        {"made before, 0700", [&] { ::mkdir(own.c_str(), 0700); }, false, true},
        {"the user's, open to others", [&] { ::mkdir(own.c_str(), 0700), ::chmod(own.c_str(), 0755); }, false, false},
        {"a link to a directory of the user's", [&] { (void)!::symlink(target.c_str(), own.c_str()); }, false, false},
        {"a file", [&] { WriteFile(own, ""); }, false, false},
        {"another user's directory", [&] { ::mkdir(own.c_str(), 0700), (void)!::chown(own.c_str(), kNobody, kNogroup); },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !IsRoot())
            continue;
        ::rmdir(own.c_str());
        ::unlink(own.c_str());
        // The place is empty by now: of the two removals, rmdir fits a directory left by the last
        // case and unlink a link or a file; the one that doesn't fit just fails.
        c.make();
        EXPECT_EQ(PrepareInstanceDir(own + "/MOJW_MESSAGE_1-" + uid), c.accepted);
        struct stat st;
        if (c.accepted) {
            // lstat does not follow links, so this looks at the entry itself.
            ASSERT_EQ(::lstat(own.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    EXPECT_TRUE(PrepareInstanceDir(InstanceServerPath(runtime_, tmp))) << "XDG_RUNTIME_DIR is the session's";
}
