#include "app/hand_off.h"

#include "app/command_line.h"
#include "app/instance_message.h"
#include "app/settings_file.h"
#include "platform/fs/file_system.h"
#include "platform/ui/message_box.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using moj::ui::MsgButtons;
using moj::ui::MsgKind;
using moj::ui::ShowMessage;

namespace {

// How long the new start waits for the running instance. A run answers between two files, so
// the wait covers a long file; an instance silent beyond it counts as busy.
constexpr int kConnectWait = 2000;
constexpr int kAnswerWait = 5000;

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
// and given the files when it can take them.
void BringRunningInstanceForward(TRunningInstance& instance, const std::vector<std::string>& arguments,
                                 int showCommand)
{
    const std::optional<TInstanceState> state = instance.QueryState();
    if (!state) {
        if (instance.Connected())
            ShowBusy(); // it listens but cannot answer now: as busy as a run
        return;
    }
    if (!state->MainWindow)
        return;
    if (!state->AcceptsDrops || !state->Enabled) {
        ShowBusy();
        const std::optional<TInstanceState> after = instance.QueryState();
        if (!after || !after->MainWindow)
            return;
        if (!state->Enabled) {
            instance.Activate();
            return;
        }
    }
    instance.SetShowState(showCommand);
    instance.Activate();
    if (state->AcceptsDrops) {
        instance.Repaint();
        SendFilesToInstance(instance, arguments);
    }
}

} // namespace

std::string InstanceServerPath(const std::string& runtimeDir)
{
    std::string dir = runtimeDir.empty() || runtimeDir[0] != '/' ? std::string("/tmp") : runtimeDir;
    if (dir.back() != '/')
        dir += '/';
    return dir + kInstanceMessageName + "-" + std::to_string(::geteuid());
}

std::string InstanceServerPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return InstanceServerPath(runtime == nullptr ? std::string() : std::string(runtime));
}

bool ShouldHandOff(const std::vector<std::string>& arguments)
{
    if (ReadConvWhenExecuted())
        return false;
    for (const std::string& argument : arguments)
        if (ClassifyArgument(argument) != akFileName)
            return false;
    return true;
}

// ---- The new start's side ------------------------------------------------------------------------

TRunningInstance::TRunningInstance() = default;
TRunningInstance::~TRunningInstance() = default;

bool TRunningInstance::Connect(const std::string& serverPath)
{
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

std::optional<TInstanceState> TRunningInstance::QueryState()
{
    if (!Send(hkQueryState, {}))
        return std::nullopt;
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerWait);
    while (answer.size() < static_cast<qsizetype>(kHandOffHeaderSize) + 1) {
        if (socket_->bytesAvailable() == 0
            && !socket_->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            return std::nullopt;
        answer += socket_->read(static_cast<qint64>(kHandOffHeaderSize) + 1 - answer.size());
    }
    if (static_cast<std::uint8_t>(answer[0]) != kHandOffVersion || static_cast<std::uint8_t>(answer[1]) != hkState
        || Read32(answer.constData() + 2) != 1) {
        socket_->abort(); // not the instance this start can talk to
        return std::nullopt;
    }
    return StateOf(static_cast<std::uint8_t>(answer[6]));
}

bool TRunningInstance::SetShowState(int showCommand)
{
    return Send(hkShowState, std::string(1, static_cast<char>(static_cast<std::uint8_t>(showCommand))));
}

bool TRunningInstance::Activate()
{
    return Send(hkActivate, {});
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
    bool expectingOutputName = false;
    for (const std::string& argument : arguments) {
        const TArgumentKind kind = ClassifyArgument(argument);
        if (kind == akFileName && !expectingOutputName) {
            std::string path = moj::fs::FullPath(argument);
            FixDriveUncPath(path);
            AddMatchingFiles(path, [&](const std::string& name) {
                if (used + name.size() > kMaxDropBlockSize - 1)
                    throw EHandOffError(moj_msg::kHandOffTooLarge);
                used += name.size() + 1;
                names.push_back(name);
            });
        }
        expectingOutputName = kind == akOutputOption;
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
    if (!instance.PostDrop(names) || !instance.Finish())
        throw EHandOffError(moj_msg::kHandOffFailed); // the files would be lost without a word
}

void ShowHandOffError(const Exception& error)
{
    ShowMessage(MsgKind::Error, MsgButtons::Ok, error.Message() + "。");
}

bool HandOffToRunningInstance(const std::vector<std::string>& arguments, int showCommand)
{
    if (!ShouldHandOff(arguments))
        return false;
    TRunningInstance instance;
    if (!instance.Connect(InstanceServerPath()))
        return false; // no instance of this user runs
    try {
        BringRunningInstanceForward(instance, arguments, showCommand);
    } catch (const EHandOffError& e) {
        ShowHandOffError(e);
    } catch (const EInOutError& e) {
        ShowHandOffError(e);
    }
    instance.Finish();
    return true;
}

// ---- The running instance's side -----------------------------------------------------------------

struct TInstanceServer::TConnection {
    QLocalSocket* socket = nullptr; // owned by the server
    QByteArray buffer;
    bool refused = false;
    bool closed = false;
};

TInstanceServer::TInstanceServer(TInstanceWindow& window, QObject* parent)
    : QObject(parent), window_(window), server_(std::make_unique<QLocalServer>())
{
    connect(server_.get(), &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() = default; // closing the server removes its socket

bool TInstanceServer::Listen(const std::string& serverPath)
{
    const QString name = SocketName(serverPath);
    {
        // Qt's listen would replace a live instance's socket: that instance keeps it.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kConnectWait)) {
            probe.abort();
            return false;
        }
    }
    QLocalServer::removeServer(name); // left by an instance that died
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(name);
}

bool TInstanceServer::IsListening() const
{
    return server_->isListening();
}

void TInstanceServer::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto connection = std::make_shared<TConnection>();
        connection->socket = socket;
        connect(socket, &QLocalSocket::readyRead, this, [this, connection] { Read(*connection); });
        connect(socket, &QLocalSocket::disconnected, this, [this, connection] {
            Read(*connection); // what came with the end
            Close(*connection);
        });
        // The socket is the user's alone; the check holds even where its permissions do not.
        if (!IsThisUser(*socket))
            Drop(*connection);
        else if (socket->bytesAvailable() > 0)
            Read(*connection);
    }
}

void TInstanceServer::Read(TConnection& connection)
{
    if (connection.refused)
        return;
    connection.buffer += connection.socket->readAll();
    while (connection.buffer.size() >= static_cast<qsizetype>(kHandOffHeaderSize)) {
        const auto version = static_cast<std::uint8_t>(connection.buffer[0]);
        const auto kind = static_cast<std::uint8_t>(connection.buffer[1]);
        const std::uint32_t length = Read32(connection.buffer.constData() + 2);
        // Refused before its payload arrives: an oversized request is never buffered.
        if (version != kHandOffVersion || length > kMaxPayload) {
            Drop(connection);
            return;
        }
        const qsizetype size = static_cast<qsizetype>(kHandOffHeaderSize) + static_cast<qsizetype>(length);
        if (connection.buffer.size() < size)
            return;
        const QByteArray payload = connection.buffer.mid(static_cast<qsizetype>(kHandOffHeaderSize), length);
        connection.buffer.remove(0, size);
        if (!Handle(connection, kind, payload)) {
            Drop(connection);
            return;
        }
    }
}

bool TInstanceServer::Handle(TConnection& connection, std::uint8_t kind, const QByteArray& payload)
{
    switch (kind) {
    case hkQueryState: {
        if (!payload.isEmpty())
            return false;
        const QByteArray state(1, static_cast<char>(BitsOf(window_.InstanceState())));
        connection.socket->write(Frame(hkState, state));
        return true;
    }
    case hkShowState:
        if (payload.size() != 1)
            return false;
        window_.SetShowState(static_cast<std::uint8_t>(payload[0]));
        return true;
    case hkActivate:
    case hkRepaint:
    case hkInstanceMessage:
        if (!payload.isEmpty())
            return false;
        if (kind == hkActivate)
            window_.Activate();
        else if (kind == hkRepaint)
            window_.RepaintNow();
        else
            window_.PostInstanceMessage();
        return true;
    case hkDrop: {
        std::optional<std::vector<std::string>> names = NamesOf(payload);
        if (!names)
            return false;
        window_.PostDrop(std::move(*names));
        return true;
    }
    default: return false;
    }
}

void TInstanceServer::Drop(TConnection& connection)
{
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
    connection.socket->deleteLater();
    emit ConnectionClosed();
}
