#pragma once

// TMOJListBox: the owner-drawn file list. It draws every entry itself through a one-row
// off-screen bitmap and keeps its own selection model (anchor, add mode, type-ahead) over the
// list box underneath (TListBoxModel), which stores items, selection, caret and top row.
//
// Drawing outside a paint event goes into a back buffer the size of the viewport; the next
// paint event shows it. "Pending paints" are the rows the list box asked to have repainted
// (scrolling, items added, Invalidate); UpdateWindow() paints them at once.

#include "controls/list_box_model.h"
#include "controls/pictures.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QDrag;
class QMimeData;
class QPainter;
class QTimer;
class TMOJListBox;

using TNotifyEvent = std::function<void(TMOJListBox* Sender)>;
using TQueryDragDropEvent = std::function<void(TMOJListBox* Sender, bool& AllowDragDrop)>;
// Dest paints on the one-row bitmap with the row's font, pen (text colour) and brush
// (background colour) set; ItemRect is (0, 0, width, row height).
using TSmartDrawItemEvent = std::function<void(TMOJListBox* Sender, int Index, QPainter& Dest,
                                               const QRect& ItemRect, uint8_t State)>;
using TChangeEvent = std::function<void(TMOJListBox* Sender, int Index)>;
using TOpenEvent = std::function<void(TMOJListBox* Sender, int Index, bool Conv)>;
// An exception inside the list's own gesture, which no handler of the window's could catch.
using TErrorEvent = std::function<void(TMOJListBox* Sender, const std::string& Message)>;

// Row drawing flags (the State of TSmartDrawItemEvent).
enum : uint8_t {
    dfSelected = 1,
    dfFocusRect = 2,
};

// Key flags of a press, as a mouse message carries them.
inline constexpr uint16_t MK_LBUTTON = 1;
inline constexpr uint16_t MK_SHIFT = 4;
inline constexpr uint16_t MK_CONTROL = 8;

enum TNavKind : uint8_t {
    nkStay = 0,
    nkPrevious = 1,
    nkNext = 2,
    nkPageUp = 3,
    nkPageDown = 4,
    nkFirst = 5,
    nkLast = 6,
    nkInitial = 7,
};

// Whether ch (32 ... 127) may start a type-ahead search.
bool IsValidNameChar(int ch);

class TMOJListBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMOJListBox(QWidget* parent = nullptr);
    ~TMOJListBox() override;

    // The items; adding or clearing them through here repaints the list.
    TListBoxModel& Items() { return list_; }
    const TListBoxModel& Items() const { return list_; }
    int Count() const { return list_.Count(); }

    // The caret (focus item); setting it moves the caret alone.
    int ItemIndex() const { return list_.GetCaretIndex(); }
    void SetItemIndex(int index);
    // Raise EListError for an index outside the items.
    bool Selected(int index) const { return list_.GetSel(index); }
    void SetSelected(int index, bool select);
    int SelCount() const { return list_.GetSelCount(); }
    int TopIndex() const { return list_.GetTopIndex(); }
    void SetTopIndex(int index) { list_.SetTopIndex(index); }
    int ItemHeight() const { return list_.ItemHeight(); }
    // The fully visible row count: the outer height, frame included, div ItemHeight.
    int Rows() const { return list_.Rows(); }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Properties.
    // While set, the list keeps only whole rows: a height that would end in part of a row is
    // reduced to whole rows plus the frame (a height of at most one row is left as it is).
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool whole);
    int DragDistance() const { return dragDistance_; }
    void SetDragDistance(uint8_t pixels) { dragDistance_ = pixels; }
    int UpdateFocusPause() const { return updateFocusPause_; }
    void SetUpdateFocusPause(uint16_t ms) { updateFocusPause_ = ms; }
    int UpdateFocusRedrawInterval() const { return updateFocusRedrawInterval_; }
    void SetUpdateFocusRedrawInterval(uint8_t ticks) { updateFocusRedrawInterval_ = ticks; }
    int UpdateFocusRedrawRatio() const { return updateFocusRedrawRatio_; }
    void SetUpdateFocusRedrawRatio(uint8_t ratio) { updateFocusRedrawRatio_ = ratio; }
    int UpdateFocusRedrawLimit() const { return updateFocusRedrawLimit_; }
    void SetUpdateFocusRedrawLimit(uint8_t redraws) { updateFocusRedrawLimit_ = redraws; }
    int TextTopBase() const { return textTopBase_; }

    // Events; an unassigned one is not fired.
    TNotifyEvent OnCapture;
    TNotifyEvent OnFileDrag;
    TNotifyEvent OnEndCapture;
    TQueryDragDropEvent OnQueryDragDrop;
    TSmartDrawItemEvent OnSmartDrawItem;
    TChangeEvent OnChange;
    TOpenEvent OnOpen;
    TNotifyEvent OnFontChanged;
    TErrorEvent OnDragError;

    // Draws one entry now and scrolls it to the top row when it is not fully visible.
    void RedrawItem(int Index, bool Focus);

    // Drawing primitives; an index outside the items or the fully visible rows draws nothing.
    void DrawEntry(int Index, uint8_t Flags);
    void DrawEntryState(int Index);
    void DrawFocusEntry(int Index);
    void DrawSelected(int Index);
    void DrawUnselected(int Index);

    // Takes the focus unless the window's focus is here already.
    void SetFocus();

    void Invalidate();
    void Repaint();

    // The selection model.
    void ClickSelect(int Index, uint16_t Keys);
    void MoveCaret(int Index);
    void KeyMove(TNavKind Kind, bool Shift);
    int NavTarget(TNavKind Kind, int Last) const;
    int FindByInitial(char Ch) const;
    void LeaveAddMode();

    // One tick of the focus redraw schedule (one UpdateFocusPause); a test may call it. The
    // timer runs only while a redraw is due and then catches up the ticks it slept through.
    void FocusTick();

    // State a caller may look at.
    bool AddMode() const { return addMode_; }
    int Anchor() const { return anchor_; }
    bool AnchorSelects() const { return anchorSelects_; }
    bool HasFocus() const { return hasFocus_; }
    bool Captured() const { return captured_; }
    bool Dragging() const { return dragging_; }
    bool MultiDrag() const { return multiDrag_; }

    // Dragging out (drag_out.cpp). The selected entries' paths, in list order, as a file
    // manager's drop carries them (text/uri-list) and as a drop block; raises EDragDropError
    // when they do not fit in one block.
    QMimeData* SelectedFilesData() const;
    static bool BeyondDragDistance(QPoint a, QPoint b, int distance);
    // Runs a drag to its end; a test may put its own in place of QDrag::exec.
    using TDragRunner = std::function<void(QDrag& drag)>;
    static TDragRunner DragRunner;
    QTimer* focusTimer() const { return focusTimer_; }
    // The composed screen image of the rows, what the next paint event shows; it has the
    // widget's device pixel ratio.
    const QImage& backBuffer() const { return backBuffer_; }

    // The drag cursors, registered by every list as it is created.
    static const QCursor& ScreenCursor(TDragCursor which);

signals:
    // Every row composed and copied to the screen image, with its drawing flags.
    void itemPainted(int index, int flags);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The bitmap's drawing state, kept between rows like a canvas's.
    struct TFontStyle {
        bool Bold = false;
        bool Italic = false;
        bool Underline = false;
        bool StrikeOut = false;
        static TFontStyle Of(const QFont& font);
        void ApplyTo(QFont& font) const;
    };
    struct TCanvas {
        QFont Font;
        QColor FontColor;
        QColor BrushColor;
    };

    // The list box's owner-draw request: restarts the focus redraw schedule.
    void DrawItem(int Index, const TOwnerDrawRequest& Request);
    void PaintItem(int Index, const QRect& ItemRect, uint8_t Flags);
    void DrawFocusRect(QImage& image, const QRect& rect);
    void PaintPending(); // the paint message's work
    void UpdateWindow(); // lets pending paints run
    void FontChanged();
    void RemakeBackBuffer();
    void TakePaletteColours();
    QSize ItemBitmapSize() const; // in logical pixels
    void UpdateGeometry();
    void SnapToWholeRows();
    void SyncScrollBar();
    void FreeFocusTimer();
    void ArmFocusTimer();
    void FocusTimerFired();
    void HandleSetFocus();
    void HandleKillFocus();
    void HandleChar(char16_t ch, bool shift);
    void BeginPress();
    void BeginFileDrag();
    void EndCapture();
    void ShowArea(const QRect& area);
    static void RegisterDragCursors(qreal ratio);
    uint16_t KeyFlags(Qt::KeyboardModifiers modifiers) const;

    // Selection model (list_selection.cpp).
    void SelectOnly(int Index);
    void ExtendTo(int Index);
    void ToggleAt(int Index);
    void SelectScrolled(int Target, int Last);
    void ExtendScrolled(int Target, int Last);
    void ToggleScrolled(int Target);
    void AnchorRange(int Index, int& Low, int& High) const;
    void DeselectAllBut(int Index, int Last);
    void SelItemRange(int First, int Last, bool Select);
    void DoChange(int Index);
    void DoOpen(int Index, bool Conv);
    int LastIndex() const { return list_.Count() - 1; }

    TListBoxModel list_;
    int tag_ = 0;

    // Gesture state; the press, capture and drag of a drag-out build on it.
    bool captured_ = false;
    bool dragging_ = false;
    bool pressedWasSelected_ = false;
    bool multiDrag_ = false;
    bool hasFocus_ = false;
    bool addMode_ = false;
    bool skipPaint_ = false;
    bool skipErase_ = false;
    bool noFocusRect_ = false;
    bool updating_ = false;
    bool drawFocus_ = false;
    bool notifyCaret_ = false;
    char searchChar_ = 0;
    uint16_t pressKeys_ = 0;
    int anchor_ = 0;
    bool anchorSelects_ = false;
    int pressedIndex_ = -1;
    QPoint pressPoint_;
    QImage itemBitmap_;
    TCanvas canvas_;
    uint16_t focusCountdown_ = 0;
    uint8_t focusInterval_ = 0;
    uint8_t focusRedrawsLeft_ = 0;
    QTimer* focusTimer_ = nullptr; // owned; exists only while redraws are pending

    bool integralHeight_ = true;
    uint8_t dragDistance_ = 12;
    uint16_t updateFocusPause_ = 100;
    uint8_t updateFocusRedrawInterval_ = 5;
    uint8_t updateFocusRedrawRatio_ = 2;
    uint8_t updateFocusRedrawLimit_ = 4;
    int textTopBase_ = 0;

    QImage backBuffer_;
    QRegion invalid_;       // rows the next paint must draw
    bool eraseInvalid_ = false;
    QRegion unshown_;       // back-buffer areas not yet on the screen
    bool inPaintEvent_ = false;

    // Shared by every list: what drawing restores after a selected or bold row.
    static QColor NormalFontColor;
    static QColor NormalBrushColor;
    static TFontStyle NormalFontStyle;
    static std::array<QCursor, 3> ScreenCursors;
};
