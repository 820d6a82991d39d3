// Dragging the selected entries out of a list: the press that may become a drag, the drag
// itself through the platform's drag and drop, and the end of the gesture.

#include "controls/drop_block.h"
#include "controls/mojlistbox.h"

#include <QDrag>
#include <QMimeData>

#include <cstdlib>
#include <memory>
#include <string>

TMOJListBox::TDragRunner TMOJListBox::DragRunner = [](QDrag& drag) { (void)drag.exec(Qt::CopyAction); };

namespace {

// A file URL that names path's own bytes: the unreserved bytes of RFC 3986 and "/" as they
// are, every other byte as %XX. Qt's QUrl would first decode the name as text, and a name in
// Shift-JIS or EUC does not survive that.
std::string FileUri(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

} // namespace

bool TMOJListBox::BeyondDragDistance(QPoint a, QPoint b, int distance)
{
    return std::abs(a.x() - b.x()) > distance || std::abs(a.y() - b.y()) > distance;
}

void TMOJListBox::BeginPress()
{
    // A press on an entry that is selected already keeps the selection, so that several
    // entries can be dragged; its own click waits for a release without a drag.
    pressedWasSelected_ = list_.GetSel(pressedIndex_);
    if (!pressedWasSelected_)
        ClickSelect(pressedIndex_, pressKeys_);
    bool allow = true;
    if (OnQueryDragDrop)
        OnQueryDragDrop(this, allow);
    if (!allow) {
        if (pressedWasSelected_)
            ClickSelect(pressedIndex_, pressKeys_);
        return;
    }
    // A Shift-click can leave the pressed entry unselected: then there is nothing to drag.
    if (!list_.GetSel(pressedIndex_))
        return;
    if (OnCapture)
        OnCapture(this);
    multiDrag_ = list_.GetSelCount() > 1;
    captured_ = true;
}

QMimeData* TMOJListBox::SelectedFilesData() const
{
    // The block first: it is the one that can refuse the names.
    std::unique_ptr<TDropBlock> block = NewDropBlock({0, 0}, false);
    std::string uriList;
    for (int i = 0; i < list_.Count() && block; ++i) {
        if (!list_.GetSel(i))
            continue;
        const TMOJFile* entry = list_.Object(i);
        if (entry == nullptr)
            continue;
        block = AddToDropBlock(std::move(block), entry->Path);
        uriList += FileUri(entry->Path) + "\r\n";
    }
    if (!block)
        throw EDragDropError(moj_msg::kDragDropFailed);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(uriList));
    const std::vector<std::uint8_t>& bytes = block->Bytes();
    data->setData(QString::fromLatin1(DropBlockMimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    (void)FreeDropBlock(std::move(block)); // the drag carries a copy
    return data;
}

void TMOJListBox::BeginFileDrag()
{
    if (OnFileDrag)
        OnFileDrag(this);
    dragging_ = true;
    std::string error;
    try {
        // On the heap, with this list as its parent: a target in another program asks for the
        // names after the drop, when exec has returned, so the drag must outlive this
        // function. Qt deletes it once the target is done (or with the list).
        std::unique_ptr<QMimeData> data(SelectedFilesData());
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        drag->setDragCursor(ScreenCursor(multiDrag_ ? crMultiFileDrag : crFileDrag).pixmap(), Qt::CopyAction);
        drag->setDragCursor(ScreenCursor(crCantDrop).pixmap(), Qt::IgnoreAction);
        DragRunner(*drag);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EndCapture();
    if (!error.empty() && OnDragError)
        OnDragError(this, error);
}

void TMOJListBox::EndCapture()
{
    if (!dragging_ && pressedWasSelected_ && pressedIndex_ >= 0 && pressedIndex_ < list_.Count())
        ClickSelect(pressedIndex_, pressKeys_); // the click the press put off
    dragging_ = false;
    captured_ = false;
    if (OnEndCapture)
        OnEndCapture(this);
}
