#pragma once

// A start that only names files hands them to the instance already running and ends. The two
// meet through one local socket per user: the running instance listens (TInstanceServer), the
// new start connects, asks for the window's state and sends its requests.
//
// Every message, both ways, is one frame:
//
//   offset 0  1 byte   version (kHandOffVersion)
//          1  1 byte   kind (THandOffKind)
//          2  4 bytes  payload length, little-endian, at most kMaxPayload
//          6  ...      payload
//
//   hkQueryState     no payload; answered by one hkState frame
//   hkShowState      1 byte: the new start's show command
//   hkActivate       the new start's activation token (printable ASCII, at most
//                    kMaxActivationToken bytes), or nothing
//   hkRepaint        no payload
//   hkInstanceMessage no payload: the next drop of this connection comes from a second start
//   hkDrop           the names as a drop block holds them: each name's bytes and a 0, then one
//                    more 0; no empty name before the end; at most kMaxNamesBytes. The
//                    connection's last request: answered by hkDropTaken once the window has the
//                    names (listed, or refused with its warning on screen)
//   hkState          (answer) 1 byte of TInstanceStateBits
//   hkDropTaken      (answer) no payload
//
// A frame of another version or kind, with a payload of the wrong size, a frame after the drop,
// or a drop whose list is unsound is refused: the connection is closed and nothing more of it is
// read. So is a connection that stays silent too long.

#include "platform/exceptions.h"

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QLocalSocket;

inline constexpr std::uint8_t kHandOffVersion = 2;
inline constexpr std::size_t kHandOffHeaderSize = 6;

enum THandOffKind : std::uint8_t {
    hkQueryState = 1,
    hkShowState = 2,
    hkActivate = 3,
    hkRepaint = 4,
    hkInstanceMessage = 5,
    hkDrop = 6,
    hkState = 0x81,
    hkDropTaken = 0x82,
};

// Tokens of xdg-activation and of X11 start-up notification are far shorter.
inline constexpr std::size_t kMaxActivationToken = 512;

// The names become a drop block on the receiving side, so they obey its limit: the block,
// 8 bytes of header and the list, never exceeds 64 KB.
inline constexpr std::size_t kMaxDropBlockSize = 65536;
inline constexpr std::size_t kMaxNamesBytes = kMaxDropBlockSize - 8;
inline constexpr std::size_t kMaxPayload = kMaxNamesBytes;

enum TInstanceStateBits : std::uint8_t {
    isMainWindow = 0x01,   // the main window exists
    isAcceptsDrops = 0x02, // cleared for the length of a run
    isEnabled = 0x04,      // false while one of its modal dialogs is open
    isMinimized = 0x08,
    isMaximized = 0x10,
};

struct TInstanceState {
    bool MainWindow = false;
    bool AcceptsDrops = false;
    bool Enabled = false;
    bool Minimized = false;
    bool Maximized = false;

    bool operator==(const TInstanceState&) const = default;
};

// The running instance's main window as the server drives it. Each request is queued on the
// window's event loop, so requests run in the order they came, after the handler that read them.
class TInstanceWindow {
public:
    virtual TInstanceState InstanceState() const = 0;
    // The show state the new start was asked for (its show command).
    virtual void SetShowState(int showCommand) = 0;
    // The program's first enabled, visible window comes forward: the open dialog if there is one.
    // The token, when not empty, is the new start's: with it a window manager that prevents
    // focus stealing lets the window come forward.
    virtual void Activate(const std::string& activationToken) = 0;
    virtual void RepaintNow() = 0;
    // A drop of these names, made into a drop block by the window; handOff when the instance
    // message came before it on the same connection. taken is called once, when the window has
    // the names: listed, queued behind an open box, or refused with its warning on screen. It is
    // not called when the window goes away first.
    virtual void PostDrop(std::vector<std::string> names, bool handOff, std::function<void()> taken) = 0;

protected:
    ~TInstanceWindow() = default;
};

// Failures while the names are packed, shown by ShowHandOffError. The texts are the drop
// block's: the names become one on the other side.
class EHandOffError : public Exception {
public:
    using Exception::Exception;
};

namespace moj_msg {
inline constexpr const char* kHandOffTooLarge = "Drag && Drop に使用するメモリブロックのサイズが最大値を超えました";
inline constexpr const char* kHandOffFailed = "Drag && Drop の処理に失敗しました";
inline constexpr const char* kInstanceBusy
    = "すでに起動されている MOJ は、ビジー状態であるか、まだアクティブなダイアログボックスがあります。";
inline constexpr const char* kNoAnswer = "すでに起動されている MOJ から応答がありません。ファイルは渡されませんでした";
inline constexpr const char* kNotOwnDirectory
    = " は、このユーザー専用のディレクトリではありません (所有者かアクセス権が違います)。MOJ を終了します。";
} // namespace moj_msg

// The socket of this user's running instance, named after the instance message and the user
// id: in runtimeDir when it is an absolute path, else in the user's own directory moj-<uid>
// under tmpDir (an absolute TMPDIR, else /tmp), where no other user can put anything in its
// place. The first form reads XDG_RUNTIME_DIR and TMPDIR.
std::string InstanceServerPath();
std::string InstanceServerPath(const std::string& runtimeDir, const std::string& tmpDir = {});

// The start-up lock beside the socket.
std::string StartupLockPath(const std::string& serverPath);

// Makes the directory of a socket under the temporary directory (mode 0700) when it is missing
// and checks, without following a link, that it is a directory of this user's that no one else
// may enter. Nothing to do for a socket in XDG_RUNTIME_DIR. False when the directory is not the
// user's own, or cannot be made.
bool PrepareInstanceDir(const std::string& serverPath);

// Held by a start from before it looks for a running instance until its window listens, so
// that starts racing one another end with one window: the later ones wait, then hand off.
class TStartupLock {
public:
    TStartupLock() = default;
    ~TStartupLock();
    TStartupLock(const TStartupLock&) = delete;
    TStartupLock& operator=(const TStartupLock&) = delete;

    // Waits at most wait for the lock; false when another start still holds it then, or the
    // lock file cannot be opened.
    bool Acquire(const std::string& lockPath, std::chrono::milliseconds wait);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// The activation token this start was given (XDG_ACTIVATION_TOKEN on Wayland, else
// DESKTOP_STARTUP_ID on X11). Taken before the application object exists: Qt consumes both.
void CaptureActivationToken();
std::string CapturedActivationToken();

// False when the settings file has ConvWhenExecuted=1 (every start then converts its own
// files) or an argument is an option; true otherwise, also for no arguments.
bool ShouldHandOff(const std::vector<std::string>& arguments);

// A connection to the running instance, as the new start holds it. Every call waits for the
// other side a bounded time; a lost connection makes the calls fail quietly.
class TRunningInstance {
public:
    TRunningInstance();
    ~TRunningInstance();
    TRunningInstance(const TRunningInstance&) = delete;
    TRunningInstance& operator=(const TRunningInstance&) = delete;

    // False when nothing listens there or the listener is another user's.
    bool Connect(const std::string& serverPath);
    const std::string& ServerPath() const { return path_; }
    // Nothing when no answer came; Connected then tells an instance that went away from one
    // that is silent.
    std::optional<TInstanceState> QueryState();
    bool Connected() const;
    // Each false when the request could not be written.
    bool SetShowState(int showCommand);
    bool Activate(const std::string& activationToken = {});
    bool Repaint();
    bool PostInstanceMessage();
    bool PostDrop(const std::vector<std::string>& names);
    // True once the window answered that it has the names of the drop; false when the
    // connection ended or no answer came within the wait.
    bool AwaitDropTaken(std::chrono::milliseconds wait);
    // Waits until every request has left and closes the connection; false when some could not.
    bool Finish();

private:
    bool Send(THandOffKind kind, const std::string& payload);
    // The next frame of the other side, if it is of this kind and its payload this long.
    std::optional<QByteArray> Answer(THandOffKind kind, std::size_t length, std::chrono::milliseconds wait);

    std::unique_ptr<QLocalSocket> socket_;
    std::string path_;
};

// The names of the argument list's files, as full paths the file system spells them, in the
// order the arguments and their matches give; raises EHandOffError (kHandOffTooLarge) when
// they would not fit in one drop block.
std::vector<std::string> HandOffNames(const std::vector<std::string>& arguments);

// Sends the files the arguments name, announced by the instance message, and waits until the
// window has them; nothing when no argument names a file. Raises EHandOffError (kNoAnswer)
// when the window does not take them.
void SendFilesToInstance(TRunningInstance& instance, const std::vector<std::string>& arguments);

// The error's message and "。" in an error box.
void ShowHandOffError(const Exception& error);

// Called once at start-up, before the main window exists. The exit status when this start
// handed off, or tried to, and must end: 0 when the instance took the files (or none were
// named), 1 when a box told why not. Nothing when it starts normally: no instance runs, or the
// start converts its own files; lock is then held when the start is to serve later ones, until
// ServeLaterStarts.
std::optional<int> HandOffToRunningInstance(const std::vector<std::string>& arguments, int showCommand,
                                            TStartupLock& lock);

// Listens for later starts once the window exists, under the start-up lock (taken here when the
// start does not hold it yet), then lets waiting starts go on. False when it does not serve.
class TInstanceServer;
bool ServeLaterStarts(TInstanceServer& server, TStartupLock& lock);

// The running instance's side: listens on the user's socket while the main window exists,
// accepts only this user's connections and turns their requests into calls on the window. It
// keeps at most a few connections at once (a new one pushes out the oldest that waits for its
// peer), closes one that stays silent, and stays up however many come: the socket lives as long
// as the server.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(TInstanceWindow& window, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // False when another instance already listens there, the path is not this user's socket,
    // or the socket cannot be made; a socket left by an instance that died is removed first.
    // Call under the start-up lock.
    bool Listen(const std::string& serverPath = InstanceServerPath());
    bool IsListening() const;
    // For tests: how many connections at once, and how long one may stay silent.
    void SetLimits(std::size_t maxConnections, std::chrono::milliseconds silence);
    std::size_t ConnectionCount() const;

signals:
    // A connection has ended, after the last of its requests was handled or it was refused.
    void ConnectionClosed();

private:
    struct TConnection;
    void Accept();
    void Adopt(int descriptor);
    void Read(const std::shared_ptr<TConnection>& connection);
    // False for a frame that is refused.
    bool Handle(const std::shared_ptr<TConnection>& connection, std::uint8_t kind, const QByteArray& payload);
    void Taken(TConnection& connection);
    void Drop(TConnection& connection);
    void Close(TConnection& connection);
    void StopListening();

    TInstanceWindow& window_;
    int listener_ = -1;
    int spare_ = -1; // given up to accept and shed a connection when descriptors run out
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string path_;
    unsigned long long inode_ = 0; // the socket file this server made, the only one it removes
    unsigned long long device_ = 0;
    std::size_t maxConnections_ = 32;
    std::chrono::milliseconds silence_ = std::chrono::seconds(10);
    std::vector<std::shared_ptr<TConnection>> connections_; // oldest first
};