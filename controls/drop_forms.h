#pragma once

// The forms between QMainWindow and the main window: TMinForm keeps the window from being
// made smaller than a given outer size; TDropForm takes files dropped on it, from file
// managers (text/uri-list) and from other instances (a drop block), and reports each drop
// once through OnDropFiles.

#include "controls/drop_block.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMimeData;

class TMinForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMinForm(QWidget* parent = nullptr);

    // The smallest outer size, frame included, the user may give the window. Until it is
    // set the platform's own minimum applies.
    void SetMinTrackSize(QSize size);
    bool MinTrackSizeSet() const { return minTrackSizeSet_; }
    QSize MinTrackSize() const { return minTrackSize_; }
    // The smallest width inside the frame that the content needs: a frame wider than the
    // track size allows for makes the outer minimum wider, not the content narrower.
    void SetMinClientWidth(int width);

protected:
    bool event(QEvent* event) override;

private:
    void ApplyMinTrackSize();

    bool minTrackSizeSet_ = false;
    QSize minTrackSize_;
    int minClientWidth_ = 0;
};

// Sender: the form; X, Y: the drop point in client coordinates; InClient: whether it lies in
// the client area.
using TDropFilesEvent = std::function<void(QObject* sender, std::int16_t x, std::int16_t y, bool inClient)>;

class TDropForm : public TMinForm {
    Q_OBJECT
public:
    explicit TDropForm(QWidget* parent = nullptr);
    ~TDropForm() override;

    // The names of the last drop in the order it lists them, whole and as bytes.
    const std::vector<std::string>& DroppedFiles() const { return droppedFiles_; }
    // True from construction: names are collected even without a handler and stay after it.
    bool KeepDroppedFiles() const { return keepDroppedFiles_; }
    void SetKeepDroppedFiles(bool keep) { keepDroppedFiles_ = keep; }

    // Fired once per drop, after the drop has been released; not fired while unassigned.
    TDropFilesEvent OnDropFiles;

    // A drop block posted to the window (the hand-off of a second start): reported at once,
    // with the point and flag the block carries.
    void handleDropBlock(std::unique_ptr<TDropBlock> drop);

    // The form's own lists drag their files out to other programs, never back in: a drag
    // whose source lies in this window is refused. A drag of another program has none.
    bool AcceptsDragFrom(const QObject* source) const;

    // The area below the menu bar, in the form's coordinates.
    QRect clientRect() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    // The names are read and the drag released here; OnDropFiles follows from the event loop.
    void dropEvent(QDropEvent* event) override;

private:
    struct TDrop {
        std::vector<std::string> names;
        TDropPoint point;
        bool inClient = false;
    };

    static std::vector<std::string> NamesOf(const QMimeData* data);
    void DeliverDrop(TDrop drop);

    std::vector<std::string> droppedFiles_;
    bool keepDroppedFiles_ = true;
    std::vector<std::string> dragNames_; // what the drag over the form carries; empty: refused
};
