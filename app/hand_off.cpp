#include "app/hand_off.h"

#include "app/instance_message.h"
#include "config/command_line.h"
#include "config/settings_file.h"
#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

// How long the new start waits for the running instance. A run answers between two files, so
// the wait covers a long file; an instance silent beyond it counts as busy.
constexpr int kConnectWait = 2000;
constexpr int kAnswerWait = 5000;
// The window answers a drop from its event loop, after the requests before it; a run that
// started meanwhile answers between two files.
constexpr std::chrono::seconds kTakenWait{30};
// A start waits this long for the one before it to come up or to hand off.
constexpr std::chrono::seconds kStartupLockWait{20};

std::string& ActivationToken()
{
    static std::string token;
    return token;
}

// What may travel as a token: printable ASCII, not too long.
bool IsToken(const QByteArray& token)
{
    return static_cast<std::size_t>(token.size()) <= kMaxActivationToken
        && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The socket's directory when it is the user's own under the temporary directory, else empty.
std::string PrivateDirOf(const std::string& serverPath)
{
    const std::string::size_type slash = serverPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string dir = serverPath.substr(0, slash);
    const std::string own = "/moj-" + std::to_string(::geteuid());
    return dir.size() >= own.size() && dir.compare(dir.size() - own.size(), own.size(), own) == 0 ? dir : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A socket file of this user's at path that nobody listens on, as a killed instance leaves it.
bool IsStaleSocket(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    sockaddr_un address;
    if (!FillAddress(path, address))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    const bool refused = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        && errno == ECONNREFUSED; // a full queue (EAGAIN) is a live instance
    ::close(probe);
    return refused;
}

// The drop block's header, and the empty name that ends its list.
constexpr std::size_t kDropHeader = 8;

std::uint32_t Read32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
        | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

QByteArray Frame(std::uint8_t kind, const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(static_cast<qsizetype>(kHandOffHeaderSize) + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    frame.append(static_cast<char>(kHandOffVersion));
    frame.append(static_cast<char>(kind));
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(static_cast<char>((length >> shift) & 0xFF));
    frame.append(payload);
    return frame;
}

// The user at the other end of a connected local socket; nothing when the system cannot say.
std::optional<uid_t> PeerUid(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0
        || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool IsThisUser(const QLocalSocket& socket)
{
    const std::optional<uid_t> uid = PeerUid(socket.socketDescriptor());
    return uid && *uid == ::geteuid();
}

// The names of a drop request: each ends in 0, an empty name ends the list and the payload.
std::optional<std::vector<std::string>> NamesOf(const QByteArray& payload)
{
    if (payload.isEmpty() || payload.back() != '\0' || static_cast<std::size_t>(payload.size()) > kMaxNamesBytes)
        return std::nullopt;
    std::vector<std::string> names;
    qsizetype pos = 0;
    while (pos < payload.size() && payload[pos] != '\0') {
        const qsizetype end = payload.indexOf('\0', pos);
        names.emplace_back(payload.constData() + pos, static_cast<std::size_t>(end - pos));
        pos = end + 1;
    }
    if (pos != payload.size() - 1)
        return std::nullopt; // an empty name before the end
    return names;
}

QByteArray NamesPayload(const std::vector<std::string>& names)
{
    QByteArray payload;
    for (const std::string& name : names) {
        payload.append(name.data(), static_cast<qsizetype>(name.size()));
        payload.append('\0');
    }
    payload.append('\0');
    return payload;
}

std::uint8_t BitsOf(const TInstanceState& state)
{
    return static_cast<std::uint8_t>((state.MainWindow ? isMainWindow : 0) | (state.AcceptsDrops ? isAcceptsDrops : 0)
                                     | (state.Enabled ? isEnabled : 0) | (state.Minimized ? isMinimized : 0)
                                     | (state.Maximized ? isMaximized : 0));
}

TInstanceState StateOf(std::uint8_t bits)
{
    return {(bits & isMainWindow) != 0, (bits & isAcceptsDrops) != 0, (bits & isEnabled) != 0,
            (bits & isMinimized) != 0, (bits & isMaximized) != 0};
}

QString SocketName(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

void ShowBusy()
{
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, moj_msg::kInstanceBusy);
}

// The running instance's window: checked, brought into this start's show state and forward,
// and given the files when it can take them. False when a box told the user why not.
bool BringRunningInstanceForward(TRunningInstance& instance, const std::vector<std::string>& arguments,
                                 int showCommand)
{
    const std::optional<TInstanceState> state = instance.QueryState();
    if (!state) {
        if (instance.Connected())
            ShowBusy(); // it listens but cannot answer now: as busy as a run
        else
            ShowHandOffError(EHandOffError(moj_msg::kNoAnswer)); // it went away, or refused us
        return false;
    }
    if (!state->MainWindow)
        return true;
    if (!state->AcceptsDrops || !state->Enabled) {
        ShowBusy();
        // The box may have stayed open longer than the instance waits for a silent peer.
        if (!instance.Connected() && !instance.Connect(instance.ServerPath()))
            return false;
        const std::optional<TInstanceState> after = instance.QueryState();
        if (!after || !after->MainWindow)
            return false;
        if (!state->Enabled) {
            instance.Activate(CapturedActivationToken());
            return false;
        }
    }
    instance.SetShowState(showCommand);
    instance.Activate(CapturedActivationToken());
    if (!state->AcceptsDrops)
        return false; // the busy box said that the files stay here
    instance.Repaint();
    SendFilesToInstance(instance, arguments);
    return true;
}

} // namespace

std::string InstanceServerPath(const std::string& runtimeDir, const std::string& tmpDir)
{
    const std::string uid = std::to_string(::geteuid());
    std::string dir;
    if (!runtimeDir.empty() && runtimeDir[0] == '/') {
        dir = runtimeDir;
    } else {
        // A name of its own directly in /tmp could be taken by anyone first.
        dir = !tmpDir.empty() && tmpDir[0] == '/' ? tmpDir : std::string("/tmp");
        if (dir.back() != '/')
            dir += '/';
        dir += "moj-" + uid;
    }
    if (dir.back() != '/')
        dir += '/';
    return dir + kInstanceMessageName + "-" + uid;
}

std::string InstanceServerPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    return InstanceServerPath(runtime == nullptr ? std::string() : std::string(runtime),
                              tmp == nullptr ? std::string() : std::string(tmp));
}

std::string StartupLockPath(const std::string& serverPath)
{
    return serverPath + ".lock";
}

bool PrepareInstanceDir(const std::string& serverPath)
{
    const std::string dir = PrivateDirOf(serverPath);
    if (dir.empty())
        return true; // XDG_RUNTIME_DIR: the session's own, made by the system
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

TStartupLock::~TStartupLock()
{
    Release();
}

bool TStartupLock::Acquire(const std::string& lockPath, std::chrono::milliseconds wait)
{
    if (fd_ >= 0)
        return true;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TStartupLock::Release()
{
    if (fd_ < 0)
        return;
    ::close(fd_); // the lock goes with the descriptor
    fd_ = -1;
}

void CaptureActivationToken()
{
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0' && IsToken(QByteArray(value))) {
            ActivationToken() = value;
            return;
        }
    }
    ActivationToken().clear();
}

std::string CapturedActivationToken()
{
    return ActivationToken();
}

bool ShouldHandOff(const std::vector<std::string>& arguments)
{
    if (ReadConvWhenExecuted())
        return false;
    // "--" before names that look like options is no option of its own.
    for (const TArgumentKind kind : ClassifyArguments(arguments))
        if (kind != akFileName && kind != akEndOfOptions)
            return false;
    return true;
}

// ---- The new start's side ------------------------------------------------------------------------

TRunningInstance::TRunningInstance() = default;
TRunningInstance::~TRunningInstance() = default;

bool TRunningInstance::Connect(const std::string& serverPath)
{
    path_ = serverPath;
    socket_ = std::make_unique<QLocalSocket>();
    socket_->connectToServer(SocketName(serverPath));
    if (!socket_->waitForConnected(kConnectWait))
        return false;
    // Anyone may make a socket under that name in /tmp: the files go only to this user's own.
    if (!IsThisUser(*socket_)) {
        socket_->abort();
        return false;
    }
    return true;
}

bool TRunningInstance::Connected() const
{
    return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

bool TRunningInstance::Send(THandOffKind kind, const std::string& payload)
{
    if (!Connected())
        return false;
    const QByteArray frame = Frame(kind, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    return socket_->write(frame) == frame.size();
}

std::optional<QByteArray> TRunningInstance::Answer(THandOffKind kind, std::size_t length,
                                                   std::chrono::milliseconds wait)
{
    if (!socket_)
        return std::nullopt;
    const qsizetype size = static_cast<qsizetype>(kHandOffHeaderSize + length);
    QByteArray answer;
    const QDeadlineTimer deadline(wait);
    while (answer.size() < size) {
        if (socket_->bytesAvailable() == 0
            && !socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            return std::nullopt;
        answer += socket_->read(size - answer.size());
    }
    if (static_cast<std::uint8_t>(answer[0]) != kHandOffVersion || static_cast<std::uint8_t>(answer[1]) != kind
        || Read32(answer.constData() + 2) != length) {
        socket_->abort(); // not the instance this start can talk to
        return std::nullopt;
    }
    return answer.mid(static_cast<qsizetype>(kHandOffHeaderSize));
}

std::optional<TInstanceState> TRunningInstance::QueryState()
{
    if (!Send(hkQueryState, {}))
        return std::nullopt;
    const std::optional<QByteArray> answer = Answer(hkState, 1, std::chrono::milliseconds(kAnswerWait));
    if (!answer)
        return std::nullopt;
    return StateOf(static_cast<std::uint8_t>((*answer)[0]));
}

bool TRunningInstance::AwaitDropTaken(std::chrono::milliseconds wait)
{
    return Answer(hkDropTaken, 0, wait).has_value();
}

bool TRunningInstance::SetShowState(int showCommand)
{
    return Send(hkShowState, std::string(1, static_cast<char>(static_cast<std::uint8_t>(showCommand))));
}

bool TRunningInstance::Activate(const std::string& activationToken)
{
    return Send(hkActivate, IsToken(QByteArray::fromStdString(activationToken)) ? activationToken : std::string());
}

bool TRunningInstance::Repaint()
{
    return Send(hkRepaint, {});
}

bool TRunningInstance::PostInstanceMessage()
{
    return Send(hkInstanceMessage, {});
}

bool TRunningInstance::PostDrop(const std::vector<std::string>& names)
{
    const QByteArray payload = NamesPayload(names);
    return Send(hkDrop, payload.toStdString());
}

bool TRunningInstance::Finish()
{
    if (!Connected())
        return false;
    while (socket_->bytesToWrite() > 0)
        if (!socket_->waitForBytesWritten(kAnswerWait))
            return false;
    socket_->disconnectFromServer();
    if (socket_->state() != QLocalSocket::UnconnectedState)
        socket_->waitForDisconnected(kAnswerWait);
    return true;
}

std::vector<std::string> HandOffNames(const std::vector<std::string>& arguments)
{
    std::vector<std::string> names;
    std::size_t used = kDropHeader + 1; // the header and the list's terminator
    for (const std::string& argument : FileArguments(arguments)) {
        std::string path = moj::fs::FullPath(argument);
        FixDriveUncPath(path);
        AddMatchingFiles(path, [&](const std::string& name) {
            if (used + name.size() > kMaxDropBlockSize - 1)
                throw EHandOffError(moj_msg::kHandOffTooLarge);
            used += name.size() + 1;
            names.push_back(name);
        });
    }
    return names;
}

void SendFilesToInstance(TRunningInstance& instance, const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return;
    const std::vector<std::string> names = HandOffNames(arguments);
    if (names.empty())
        return;
    // The message goes first, so that the instance knows the drop comes from a second start.
    if (InstanceMessage != 0)
        instance.PostInstanceMessage();
    // Until the window has said that it has them, the files may be lost: say so rather.
    if (!instance.PostDrop(names) || !instance.AwaitDropTaken(kTakenWait))
        throw EHandOffError(moj_msg::kNoAnswer);
}

void ShowHandOffError(const Exception& error)
{
    ShowMessage(MsgKind::Error, MsgButtons::Ok, error.Message() + "。");
}

std::optional<int> HandOffToRunningInstance(const std::vector<std::string>& arguments, int showCommand,
                                            TStartupLock& lock)
{
    if (!ShouldHandOff(arguments))
        return std::nullopt;
    const std::string path = InstanceServerPath();
    if (!PrepareInstanceDir(path)) {
        // Another user's file there would see every start, or stop the hand-off.
        ShowMessage(MsgKind::Error, MsgButtons::Ok, PrivateDirOf(path) + moj_msg::kNotOwnDirectory);
        return 1;
    }
    if (!lock.Acquire(StartupLockPath(path), kStartupLockWait)) {
        ShowHandOffError(EHandOffError(moj_msg::kNoAnswer));
        return 1;
    }
    TRunningInstance instance;
    if (!instance.Connect(path))
        return std::nullopt; // no instance of this user runs: this one will, holding the lock until it listens
    lock.Release();
    bool handedOver = false;
    try {
        handedOver = BringRunningInstanceForward(instance, arguments, showCommand);
    } catch (const EHandOffError& e) {
        ShowHandOffError(e);
    } catch (const EInOutError& e) {
        ShowHandOffError(e);
    }
    instance.Finish();
    return handedOver ? 0 : 1;
}

bool ServeLaterStarts(TInstanceServer& server, TStartupLock& lock)
{
    const std::string path = InstanceServerPath();
    if (!lock.Held() && !(PrepareInstanceDir(path) && lock.Acquire(StartupLockPath(path), kStartupLockWait)))
        return false;
    const bool listening = server.Listen(path);
    lock.Release();
    return listening;
}

// ---- The running instance's side -----------------------------------------------------------------

struct TInstanceServer::TConnection {
    QLocalSocket* socket = nullptr; // owned by the server
    QTimer* silence = nullptr;      // a child of the socket
    QByteArray buffer;
    bool refused = false;
    bool closed = false;
    bool announced = false; // the instance message came: the next drop is a hand-off
    bool dropped = false;   // the drop came; the connection waits for the window, then its end
    bool waitingForWindow = false;
};

TInstanceServer::TInstanceServer(TInstanceWindow& window, QObject* parent) : QObject(parent), window_(window) {}

TInstanceServer::~TInstanceServer()
{
    StopListening();
    for (const std::shared_ptr<TConnection>& connection : connections_) {
        connection->closed = true;
        delete connection->socket;
    }
    connections_.clear();
}

bool TInstanceServer::Listen(const std::string& serverPath)
{
    StopListening();
    sockaddr_un address;
    if (!FillAddress(serverPath, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Bound at its own name, never renamed over another: a live instance keeps its socket. The
    // mask makes it the user's alone from the start.
    const auto bindHere = [&] {
        const mode_t mask = ::umask(0177);
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int error = errno;
        ::umask(mask);
        errno = error;
        return bound == 0;
    };
    bool bound = bindHere();
    if (!bound && errno == EADDRINUSE && IsStaleSocket(serverPath) && ::unlink(serverPath.c_str()) == 0)
        bound = bindHere(); // left by an instance that died
    struct stat st {};
    if (!bound || ::listen(fd, 64) != 0 || ::lstat(serverPath.c_str(), &st) != 0) {
        if (bound)
            ::unlink(serverPath.c_str());
        ::close(fd);
        return false;
    }
    listener_ = fd;
    path_ = serverPath;
    inode_ = st.st_ino;
    device_ = st.st_dev;
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TInstanceServer::Accept);
    return true;
}

void TInstanceServer::StopListening()
{
    if (listener_ < 0)
        return;
    notifier_.reset();
    ::close(listener_);
    listener_ = -1;
    // Only the file this server made: another may have taken the name since.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_dev == device_)
        ::unlink(path_.c_str());
    if (spare_ >= 0)
        ::close(spare_);
    spare_ = -1;
}

bool TInstanceServer::IsListening() const
{
    return listener_ >= 0;
}

void TInstanceServer::SetLimits(std::size_t maxConnections, std::chrono::milliseconds silence)
{
    maxConnections_ = std::max<std::size_t>(maxConnections, 1);
    silence_ = silence;
}

std::size_t TInstanceServer::ConnectionCount() const
{
    return connections_.size();
}

void TInstanceServer::Accept()
{
    for (;;) {
        const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            Adopt(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EMFILE && errno != ENFILE)
            return; // EAGAIN: nothing waits
        // Out of descriptors: the one waiting is shed with the spare, so the queue moves on and
        // the server stays. Without a spare, look again shortly instead of spinning.
        if (spare_ >= 0) {
            ::close(spare_);
            const int shed = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (shed >= 0)
                ::close(shed);
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (shed >= 0)
                continue;
        }
        notifier_->setEnabled(false);
        QTimer::singleShot(100, this, [this] {
            if (notifier_)
                notifier_->setEnabled(true);
        });
        return;
    }
}

void TInstanceServer::Adopt(int descriptor)
{
    if (connections_.size() >= maxConnections_) {
        // Full: the oldest that waits for its peer makes room, so silent ones cannot lock out a start.
        const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                         [](const std::shared_ptr<TConnection>& c) { return !c->waitingForWindow; });
        if (oldest == connections_.end()) {
            ::close(descriptor);
            return;
        }
        Drop(**oldest);
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    auto connection = std::make_shared<TConnection>();
    connection->socket = socket;
    connection->silence = new QTimer(socket);
    connection->silence->setSingleShot(true);
    connection->silence->setInterval(silence_);
    connections_.push_back(connection);
    const std::weak_ptr<TConnection> weak = connection;
    connect(connection->silence, &QTimer::timeout, this, [this, weak] {
        if (const std::shared_ptr<TConnection> c = weak.lock())
            Drop(*c);
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, weak] {
        if (const std::shared_ptr<TConnection> c = weak.lock())
            Read(c);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, weak] {
        if (const std::shared_ptr<TConnection> c = weak.lock()) {
            Read(c); // what came with the end
            Close(*c);
        }
    });
    // The socket is the user's alone; the check holds even where its permissions do not.
    if (!IsThisUser(*socket)) {
        Drop(*connection);
        return;
    }
    connection->silence->start();
    if (socket->bytesAvailable() > 0)
        Read(connection);
}

void TInstanceServer::Read(const std::shared_ptr<TConnection>& connection)
{
    if (connection->refused || connection->closed)
        return;
    connection->buffer += connection->socket->readAll();
    if (connection->dropped && !connection->buffer.isEmpty()) {
        Drop(*connection); // the drop is the last request
        return;
    }
    while (connection->buffer.size() >= static_cast<qsizetype>(kHandOffHeaderSize)) {
        const auto version = static_cast<std::uint8_t>(connection->buffer[0]);
        const auto kind = static_cast<std::uint8_t>(connection->buffer[1]);
        const std::uint32_t length = Read32(connection->buffer.constData() + 2);
        // Refused before its payload arrives: an oversized request is never buffered.
        if (version != kHandOffVersion || length > kMaxPayload) {
            Drop(*connection);
            return;
        }
        const qsizetype size = static_cast<qsizetype>(kHandOffHeaderSize) + static_cast<qsizetype>(length);
        if (connection->buffer.size() < size)
            return;
        const QByteArray payload = connection->buffer.mid(static_cast<qsizetype>(kHandOffHeaderSize), length);
        connection->buffer.remove(0, size);
        if (connection->dropped || !Handle(connection, kind, payload)) {
            Drop(*connection);
            return;
        }
        if (!connection->waitingForWindow)
            connection->silence->start(); // silence counts from the last request
    }
}

bool TInstanceServer::Handle(const std::shared_ptr<TConnection>& connection, std::uint8_t kind,
                             const QByteArray& payload)
{
    switch (kind) {
    case hkQueryState: {
        if (!payload.isEmpty())
            return false;
        const QByteArray state(1, static_cast<char>(BitsOf(window_.InstanceState())));
        connection->socket->write(Frame(hkState, state));
        return true;
    }
    case hkShowState:
        if (payload.size() != 1)
            return false;
        window_.SetShowState(static_cast<std::uint8_t>(payload[0]));
        return true;
    case hkActivate:
        if (!IsToken(payload))
            return false;
        window_.Activate(payload.toStdString());
        return true;
    case hkRepaint:
    case hkInstanceMessage:
        if (!payload.isEmpty())
            return false;
        if (kind == hkRepaint)
            window_.RepaintNow();
        else
            connection->announced = true;
        return true;
    case hkDrop: {
        std::optional<std::vector<std::string>> names = NamesOf(payload);
        if (!names)
            return false;
        const bool handOff = std::exchange(connection->announced, false);
        connection->dropped = true;
        connection->waitingForWindow = true;
        connection->silence->stop(); // the window, not the peer, is awaited now
        const std::weak_ptr<TConnection> weak = connection;
        window_.PostDrop(std::move(*names), handOff, [this, weak] {
            if (const std::shared_ptr<TConnection> c = weak.lock())
                Taken(*c);
        });
        return true;
    }
    default: return false;
    }
}

void TInstanceServer::Taken(TConnection& connection)
{
    if (connection.closed || !connection.waitingForWindow)
        return;
    connection.waitingForWindow = false;
    connection.socket->write(Frame(hkDropTaken, {}));
    connection.silence->start(); // now for the peer's end
}

void TInstanceServer::Drop(TConnection& connection)
{
    if (connection.closed)
        return;
    connection.refused = true;
    connection.buffer.clear();
    connection.socket->abort();
    Close(connection);
}

void TInstanceServer::Close(TConnection& connection)
{
    if (connection.closed)
        return;
    connection.closed = true;
    connection.silence->stop();
    connection.socket->deleteLater();
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&](const std::shared_ptr<TConnection>& c) { return c.get() == &connection; });
    // The last reference may be the list's: the connection must outlive this call.
    const std::shared_ptr<TConnection> keep = it != connections_.end() ? *it : nullptr;
    if (it != connections_.end())
        connections_.erase(it);
    emit ConnectionClosed();
}
