#pragma once

// The list box underneath TMOJListBox: its items with their entries, the selection bits, the
// caret, the top item and the rows it shows. Qt-free. It behaves as an extended-selection,
// fixed-height, owner-drawn list box: selecting an item moves the caret there and scrolls it
// into view, a range change touches nothing else, and every selection or caret change it makes
// on a visible item is reported as an owner-draw request, which it never draws itself.

#include "vocabulary/mojfile.h"
#include "platform/exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The list's error: an index outside the items.
class EListError : public Exception {
public:
    explicit EListError(int index);
};

// Client coordinates; Right and Bottom are exclusive.
struct TListRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

enum TOwnerDrawAction : uint8_t {
    odaSelect, // the item's selection changed
    odaFocus,  // the item gained or lost the caret, or the list the focus
};

// State bits of an owner-draw request.
enum : uint8_t {
    odsSelected = 1,
    odsFocus = 2, // the item is the caret of a focused list
};

struct TOwnerDrawRequest {
    int Index = -1;
    TOwnerDrawAction Action = odaSelect;
    uint8_t State = 0;
};

class TListBoxModel {
public:
    // Items: text and entry (not owned) per item, in the order added.
    int Count() const { return int(items_.size()); }
    int Add(const std::string& text, TMOJFile* object);
    void Clear();
    const std::string& Text(int index) const;
    TMOJFile* Object(int index) const;

    // Selection (LB_GETSEL, LB_SETSEL, LB_SELITEMRANGE, LB_GETSELCOUNT). GetSel raises EListError
    // for an index outside the items; the setters answer false instead and change nothing.
    bool GetSel(int index) const;
    bool SetSel(bool select, int index);
    bool SelItemRange(bool select, int first, int last);
    int GetSelCount() const;

    // Caret (LB_GETCARETINDEX, LB_SETCARETINDEX): -1 only in an empty list. Moving it scrolls
    // until the item is fully visible and leaves the selection alone.
    int GetCaretIndex() const { return caret_; }
    bool SetCaretIndex(int index);

    // Top item (LB_GETTOPINDEX, LB_SETTOPINDEX), kept to 0 ... Count - Rows.
    int GetTopIndex() const { return top_; }
    void SetTopIndex(int index);
    int MaxTopIndex() const;

    // Geometry, set by the control: row height, client area, and the number of rows it counts
    // as fully visible (what scrolling into view and paging go by).
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    void SetClientSize(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetRows(int rows);
    int Rows() const { return rows_; }
    bool FullyVisible(int index) const { return index >= top_ && index <= top_ + rows_ - 1; }

    // LB_GETITEMRECT: client coordinates, also for items scrolled out of view.
    TListRect ItemRect(int index) const;
    // The item at a client point; outside the client area or below the last item, -1 when
    // existing, else Count.
    int ItemAtPos(int x, int y, bool existing) const;

    // The focus changes how the caret is drawn, so gaining and losing it asks for a redraw.
    void SetFocused(bool focused);
    bool Focused() const { return focused_; }

    // Notifications; an unassigned one is not called.
    std::function<void(const TOwnerDrawRequest&)> OnDrawItem;
    std::function<void()> OnInvalidate;             // the whole client area needs a repaint
    std::function<void(int)> OnTopIndexChanged;     // the new top item
    std::function<void()> OnCountChanged;

private:
    struct Item {
        std::string Text;
        TMOJFile* Object = nullptr;
        bool Selected = false;
    };

    bool Valid(int index) const { return index >= 0 && index < Count(); }
    bool ShownAt(int index) const;
    void RequestDraw(int index, TOwnerDrawAction action);
    void MoveCaretTo(int index);
    void ScrollIntoView(int index);
    void Invalidate();

    std::vector<Item> items_;
    int caret_ = -1;
    int top_ = 0;
    int itemHeight_ = 18;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int rows_ = 0;
    bool focused_ = false;
};
