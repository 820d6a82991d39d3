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
//   hkActivate       no payload
//   hkRepaint        no payload
//   hkInstanceMessage no payload: the next drop comes from a second start
//   hkDrop           the names as a drop block holds them: each name's bytes and a 0, then one
//                    more 0; no empty name before the end; at most kMaxNamesBytes
//   hkState          (answer) 1 byte of TInstanceStateBits
//
// A frame of another version or kind, with a payload of the wrong size, or a drop whose list
// is unsound is refused: the connection is closed and nothing more of it is read.

#include "platform/exceptions.h"

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

inline constexpr std::uint8_t kHandOffVersion = 1;
inline constexpr std::size_t kHandOffHeaderSize = 6;

enum THandOffKind : std::uint8_t {
    hkQueryState = 1,
    hkShowState = 2,
    hkActivate = 3,
    hkRepaint = 4,
    hkInstanceMessage = 5,
    hkDrop = 6,
    hkState = 0x81,
};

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
    virtual void Activate() = 0;
    virtual void RepaintNow() = 0;
    // The registered instance message; it marks the drop that follows as a hand-off.
    virtual void PostInstanceMessage() = 0;
    // A drop of these names, made into a drop block by the window.
    virtual void PostDrop(std::vector<std::string> names) = 0;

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
} // namespace moj_msg

// The socket of this user's running instance: in runtimeDir (/tmp when empty), named after the
// instance message and the user id. The first form reads XDG_RUNTIME_DIR.
std::string InstanceServerPath();
std::string InstanceServerPath(const std::string& runtimeDir);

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
    // Nothing when no answer came; Connected then tells an instance that went away from one
    // that is silent.
    std::optional<TInstanceState> QueryState();
    bool Connected() const;
    // Each false when the request could not be written.
    bool SetShowState(int showCommand);
    bool Activate();
    bool Repaint();
    bool PostInstanceMessage();
    bool PostDrop(const std::vector<std::string>& names);
    // Waits until every request has left and closes the connection; false when some could not.
    bool Finish();

private:
    bool Send(THandOffKind kind, const std::string& payload);

    std::unique_ptr<QLocalSocket> socket_;
};

// The names of the argument list's files, as full paths the file system spells them, in the
// order the arguments and their matches give; raises EHandOffError (kHandOffTooLarge) when
// they would not fit in one drop block.
std::vector<std::string> HandOffNames(const std::vector<std::string>& arguments);

// Sends the files the arguments name, announced by the instance message; nothing when no
// argument names a file.
void SendFilesToInstance(TRunningInstance& instance, const std::vector<std::string>& arguments);

// The error's message and "。" in an error box.
void ShowHandOffError(const Exception& error);

// Called once at start-up, before the main window exists. True when this start handed off,
// or tried to, and must end (exit code 0); false when it starts normally: no instance runs,
// or the start converts its own files.
bool HandOffToRunningInstance(const std::vector<std::string>& arguments, int showCommand);

// The running instance's side: listens on the user's socket while the main window exists,
// accepts only this user's connections and turns their requests into calls on the window.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(TInstanceWindow& window, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // False when another instance of this user already listens there, or the socket cannot be
    // made; a socket left by an instance that died is removed first.
    bool Listen(const std::string& serverPath = InstanceServerPath());
    bool IsListening() const;

signals:
    // A connection has ended, after the last of its requests was handled or it was refused.
    void ConnectionClosed();

private:
    struct TConnection;
    void Accept();
    void Read(TConnection& connection);
    // False for a frame that is refused.
    bool Handle(TConnection& connection, std::uint8_t kind, const QByteArray& payload);
    void Drop(TConnection& connection);
    void Close(TConnection& connection);

    TInstanceWindow& window_;
    std::unique_ptr<QLocalServer> server_;
};
