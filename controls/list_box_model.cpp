/*
 * Holds the item vector with its selection bits, the caret and the top item, and tells its owner
 * about changes through optional callbacks. Adding and clearing report the count, scrolling goes
 * through SetTopIndex, and selection or caret changes go through RequestDraw, which drops rows
 * that are not on screen. A changed value is written before its own callback runs. Item height,
 * client size and row count come from outside and feed the visibility and scrolling arithmetic.
 */
#include "controls/list_box_model.h"

#include <algorithm>

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")")
{
}

int TListBoxModel::Add(const std::string& text, TMOJFile* object)
{
    items_.push_back({text, object, false});
    if (caret_ < 0)
        caret_ = 0;
    if (OnCountChanged)
        OnCountChanged();
    if (ShownAt(Count() - 1))
        Invalidate();
    return Count() - 1;
}

void TListBoxModel::Clear()
{
    const bool hadItems = !items_.empty();
    items_.clear();
    caret_ = -1;
    // The count handler runs before the top index is reset, so it can still read the old top item
    // over an empty list.
    if (OnCountChanged)
        OnCountChanged();
    SetTopIndex(0);
    if (hadItems)
        Invalidate();
}

const std::string& TListBoxModel::Text(int index) const
{
    if (!Valid(index))
        throw EListError(index);
    return items_[index].Text;
}

TMOJFile* TListBoxModel::Object(int index) const
{
    if (!Valid(index))
        throw EListError(index);
    return items_[index].Object;
}

bool TListBoxModel::GetSel(int index) const
{
    if (!Valid(index))
        throw EListError(index);
    return items_[index].Selected;
}

bool TListBoxModel::SetSel(bool select, int index)
{
    if (!Valid(index))
        return false;
    if (items_[index].Selected != select) {
        items_[index].Selected = select;
        // Requested before the caret moves, so the focus bit is set only if this item already was
        // the caret of a focused list; MoveCaretTo reports the caret change separately.
        RequestDraw(index, odaSelect);
    }
    if (select) {
        MoveCaretTo(index);
        ScrollIntoView(index);
    }
    return true;
}

bool TListBoxModel::SelItemRange(bool select, int first, int last)
{
    // Clipped, not refused: with 10 items, -2 to 50 becomes 0 to 9. An empty list gives last = -1
    // and the answer false.
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    if (first > last)
        return false;
    for (int i = first; i <= last; ++i) {
        if (items_[i].Selected != select) {
            items_[i].Selected = select;
            RequestDraw(i, odaSelect);
        }
    }
    return true;
}

int TListBoxModel::GetSelCount() const
{
    return int(std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.Selected; }));
}

bool TListBoxModel::SetCaretIndex(int index)
{
    if (!Valid(index))
        return false;
    MoveCaretTo(index);
    ScrollIntoView(index);
    return true;
}

int TListBoxModel::MaxTopIndex() const
{
    // With 10 items and 4 rows the highest top item is 6. Zero rows count as one.
    return std::max(0, Count() - std::max(rows_, 1));
}

void TListBoxModel::SetTopIndex(int index)
{
    index = std::clamp(index, 0, MaxTopIndex());
    if (index == top_)
        return;
    top_ = index;
    if (OnTopIndexChanged)
        OnTopIndexChanged(top_);
    Invalidate();
}

void TListBoxModel::SetItemHeight(int height)
{
    // At least 1, because ItemAtPos divides by it.
    height = std::max(height, 1);
    if (height == itemHeight_)
        return;
    itemHeight_ = height;
    Invalidate();
}

void TListBoxModel::SetClientSize(int width, int height)
{
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

void TListBoxModel::SetRows(int rows)
{
    rows_ = std::max(rows, 0);
    // More rows lower the limit: 10 items with top 6 must go back to top 4 when rows grow from 4
    // to 6.
    if (top_ > MaxTopIndex())
        SetTopIndex(MaxTopIndex());
}

TListRect TListBoxModel::ItemRect(int index) const
{
    const int y = (index - top_) * itemHeight_;
    return {0, y, clientWidth_, y + itemHeight_};
}

int TListBoxModel::ItemAtPos(int x, int y, bool existing) const
{
    if (x >= 0 && x < clientWidth_ && y >= 0 && y < clientHeight_) {
        // With top item 3 and rows 18 high, y = 40 gives 3 + 2 = 5.
        const int index = top_ + y / itemHeight_;
        if (index < Count())
            return index;
    }
    return existing ? -1 : Count();
}

void TListBoxModel::SetFocused(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    if (Valid(caret_))
        RequestDraw(caret_, odaFocus);
}

bool TListBoxModel::ShownAt(int index) const
{
    // A row cut off at the bottom counts as shown: a height of 40 at 18 per row takes in three,
    // the third starting at 36.
    return Valid(index) && index >= top_ && (index - top_) * itemHeight_ < clientHeight_;
}

void TListBoxModel::RequestDraw(int index, TOwnerDrawAction action)
{
    if (!OnDrawItem || !ShownAt(index))
        return;
    TOwnerDrawRequest request;
    request.Index = index;
    request.Action = action;
    request.State = uint8_t((items_[index].Selected ? odsSelected : 0)
                            | (focused_ && index == caret_ ? odsFocus : 0));
    OnDrawItem(request);
}

void TListBoxModel::MoveCaretTo(int index)
{
    if (index == caret_)
        return;
    const int old = caret_;
    caret_ = index;
    if (focused_) {
        if (Valid(old))
            RequestDraw(old, odaFocus);
        RequestDraw(index, odaFocus);
    }
}

void TListBoxModel::ScrollIntoView(int index)
{
    const int page = std::max(rows_, 1);
    // Scrolls no further than needed: with 4 rows and top 2, item 7 moves the top to 4, which
    // makes it the last full row.
    if (index < top_)
        SetTopIndex(index);
    else if (index > top_ + page - 1)
        SetTopIndex(index - page + 1);
}

void TListBoxModel::Invalidate()
{
    if (OnInvalidate)
        OnInvalidate();
}
