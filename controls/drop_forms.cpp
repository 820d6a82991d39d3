#include "controls/drop_forms.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string_view>
#include <unistd.h>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsLocalHost(std::string_view host)
{
    if (host.empty() || EqualsIgnoringCase(host, "localhost"))
        return true;
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && EqualsIgnoringCase(host, name);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path a file URL names, as bytes; nothing for other URLs. A "%" that starts no
// escape stands for itself; a name holding a 0 byte cannot be a file's.
std::optional<std::string> LocalPathOf(std::string_view uri)
{
    if (uri.size() < 5 || !EqualsIgnoringCase(uri.substr(0, 5), "file:"))
        return std::nullopt;
    std::string_view rest = uri.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !IsLocalHost(rest.substr(0, slash)))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2])));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// The local files of a text/uri-list in its order; comments and other URLs are skipped.
std::vector<std::string> LocalPathsOf(std::string_view list)
{
    std::vector<std::string> paths;
    while (!list.empty()) {
        const std::size_t eol = list.find('\n');
        std::string_view line = list.substr(0, eol);
        list = eol == std::string_view::npos ? std::string_view() : list.substr(eol + 1);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.starts_with('#'))
            continue;
        if (std::optional<std::string> path = LocalPathOf(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::int16_t Clamp16(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

// Files are only ever copied from a drop: accepting a move would let the source delete them.
bool AcceptCopy(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

// Hourglass while the names of a drop are collected.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TMinForm::TMinForm(QWidget* parent) : QMainWindow(parent) {}

void TMinForm::SetMinTrackSize(QSize size)
{
    minTrackSize_ = size;
    minTrackSizeSet_ = true;
    ApplyMinTrackSize();
}

void TMinForm::SetMinClientWidth(int width)
{
    minClientWidth_ = width;
    ApplyMinTrackSize();
}

// Qt bounds the size inside the frame; the frame is known only once the window is shown
// and may change with it.
void TMinForm::ApplyMinTrackSize()
{
    if (!minTrackSizeSet_)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    setMinimumSize((minTrackSize_ - frame).expandedTo(QSize(minClientWidth_, 0)));
}

bool TMinForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        ApplyMinTrackSize();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

TDropForm::TDropForm(QWidget* parent) : TMinForm(parent)
{
    setAcceptDrops(true);
}

TDropForm::~TDropForm() = default;

QRect TDropForm::clientRect() const
{
    QRect client = rect();
    if (const QWidget* menu = menuWidget(); menu != nullptr && menu->isVisible())
        client.setTop(menu->geometry().bottom() + 1);
    return client;
}

std::vector<std::string> TDropForm::NamesOf(const QMimeData* data)
{
    if (data == nullptr)
        return {};
    // A drop block of our own says exactly which bytes; a broken one is ignored whole.
    if (data->hasFormat(QString::fromLatin1(DropBlockMimeType))) {
        const QByteArray bytes = data->data(QString::fromLatin1(DropBlockMimeType));
        std::unique_ptr<TDropBlock> block = ParseDropBlock(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        if (block) {
            std::vector<std::string> names = NamesOfBlock(block.get());
            DragFinish(std::move(block));
            if (!names.empty())
                return names;
        }
    }
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        const QByteArray list = data->data(QStringLiteral("text/uri-list"));
        return LocalPathsOf(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
    }
    return {};
}

bool TDropForm::AcceptsDragFrom(const QObject* source) const
{
    const auto* widget = qobject_cast<const QWidget*>(source);
    return widget == nullptr || widget->window() != this;
}

void TDropForm::dragEnterEvent(QDragEnterEvent* event)
{
    dragNames_ = AcceptsDragFrom(event->source()) ? NamesOf(event->mimeData()) : std::vector<std::string>{};
    if (dragNames_.empty() || !AcceptCopy(event))
        event->ignore();
}

void TDropForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragNames_.empty() || !AcceptCopy(event))
        event->ignore();
}

void TDropForm::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragNames_.clear();
    event->accept();
}

void TDropForm::dropEvent(QDropEvent* event)
{
    TDrop drop;
    {
        WaitCursor wait;
        drop.names = NamesOf(event->mimeData());
    }
    // Some sources no longer hand out their data at the drop itself (an X selection refused
    // for its time stamp): the drag is the same one, so the names it showed on entering stand.
    if (drop.names.empty())
        drop.names = std::move(dragNames_);
    dragNames_.clear();
    if (drop.names.empty() || !AcceptCopy(event)) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QRect client = clientRect();
    drop.point = {Clamp16(pos.x() - client.left()), Clamp16(pos.y() - client.top())};
    drop.inClient = client.contains(pos);
    // Reported from the event loop, as a posted drop would be: the source is told the drop
    // is done before the handler runs, which may take long or open message boxes.
    QMetaObject::invokeMethod(
        this, [this, drop = std::move(drop)]() mutable { DeliverDrop(std::move(drop)); }, Qt::QueuedConnection);
}

void TDropForm::handleDropBlock(std::unique_ptr<TDropBlock> drop)
{
    TDrop received;
    if (OnDropFiles || keepDroppedFiles_) {
        WaitCursor wait;
        received.names = NamesOfBlock(drop.get());
    }
    received.inClient = DragQueryPoint(drop.get(), received.point);
    DragFinish(std::move(drop));
    DeliverDrop(std::move(received));
}

void TDropForm::DeliverDrop(TDrop drop)
{
    droppedFiles_.clear();
    if (OnDropFiles || keepDroppedFiles_)
        droppedFiles_ = std::move(drop.names);
    if (OnDropFiles)
        OnDropFiles(this, drop.point.x, drop.point.y, drop.inClient);
    if (!keepDroppedFiles_)
        droppedFiles_.clear();
}
