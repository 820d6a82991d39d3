// Dragging the selected entries out of a list: the press that may become a drag, the drag
// itself through the platform's drag and drop, and the end of the gesture.

#include "controls/drop_block.h"
#include "controls/mojlistbox.h"

#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>

TMOJListBox::TDragRunner TMOJListBox::DragRunner = [](QDrag& drag) { (void)drag.exec(Qt::CopyAction); };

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
    QList<QUrl> urls;
    for (int i = 0; i < list_.Count() && block; ++i) {
        if (!list_.GetSel(i))
            continue;
        const TMOJFile* entry = list_.Object(i);
        if (entry == nullptr)
            continue;
        block = AddToDropBlock(std::move(block), entry->Path);
        urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(entry->Path)));
    }
    if (!block)
        throw EDragDropError(moj_msg::kDragDropFailed);
    auto* data = new QMimeData;
    data->setUrls(urls);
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
        QDrag drag(this);
        drag.setMimeData(SelectedFilesData());
        drag.setDragCursor(ScreenCursor(multiDrag_ ? crMultiFileDrag : crFileDrag).pixmap(), Qt::CopyAction);
        drag.setDragCursor(ScreenCursor(crCantDrop).pixmap(), Qt::IgnoreAction);
        DragRunner(drag); // the target reads the names from the drag when it takes the drop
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
