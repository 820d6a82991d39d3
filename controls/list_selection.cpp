// The selection model of TMOJListBox: clicks, keys, add mode and type-ahead. The click
// operations paint the rows whose look changes first and only then tell the list box, with its
// own repainting suppressed; the keyboard operations for a row out of view let the list box
// scroll and repaint instead.

#include "controls/mojlistbox.h"

#include <algorithm>
#include <array>

namespace {

// Codes 32 ... 127 that may start a file name typed ahead.
constexpr std::array<bool, 96> MakeValidNameChars()
{
    // Starts all false, so codes not added below stay refused, among them the space, the quote
    // (34), * + , (42 to 44) and the backslash (92).
    std::array<bool, 96> set{};
    auto add = [&set](int from, int to) {
        for (int c = from; c <= to; ++c)
            set[c - 32] = true;
    };
    add(33, 33);   // !
    add(35, 41);   // # $ % & ' ( )
    add(45, 45);   // -
    add(48, 57);   // digits
    add(64, 90);   // @ and capital letters
    add(95, 95);   // _
    add(97, 123);  // small letters, {
    add(125, 126); // } ~
    return set;
}

constexpr std::array<bool, 96> ValidNameChars = MakeValidNameChars();

} // namespace

bool IsValidNameChar(int ch)
{
    // The range test has to come first: it keeps ch - 32 within 0 ... 95, the bounds of the table.
    return ch >= 32 && ch <= 127 && ValidNameChars[ch - 32];
}

void TMOJListBox::DoChange(int Index)
{
    if (OnChange)
        OnChange(this, Index);
}

void TMOJListBox::DoOpen(int Index, bool Conv)
{
    if (OnOpen)
        OnOpen(this, Index, Conv);
}

void TMOJListBox::SelItemRange(int First, int Last, bool Select)
{
    list_.SelItemRange(Select, First, Last);
}

// Clears the rows on both sides of Index and leaves its own bit and the caret alone. With Index 3
// and Last 9, rows 0 to 2 and 4 to 9 are cleared.
void TMOJListBox::DeselectAllBut(int Index, int Last)
{
    if (Index > 0)
        SelItemRange(0, Index - 1, false);
    if (Index < Last)
        SelItemRange(Index + 1, Last, false);
}

void TMOJListBox::AnchorRange(int Index, int& Low, int& High) const
{
    // With the anchor at 7 and Index 3 the range is 3 to 7. Outside add mode an anchor that was
    // left deselected spans no range, only the clicked row.
    if (anchorSelects_ || addMode_) {
        Low = std::min(anchor_, Index);
        High = std::max(anchor_, Index);
    } else {
        Low = High = Index;
    }
}

// Shift wins when both key bits are set. A negative Index is ignored. The operations called here
// report OnChange themselves, so its handler runs while updating_ and both skip flags are still
// set.
void TMOJListBox::ClickSelect(int Index, uint16_t Keys)
{
    if (Index < 0)
        return;
    UpdateWindow();
    const int top = TopIndex();
    skipErase_ = true;
    skipPaint_ = true;
    updating_ = true;
    if (Keys & MK_SHIFT)
        ExtendTo(Index);
    else if (Keys & MK_CONTROL)
        ToggleAt(Index);
    else
        SelectOnly(Index);
    updating_ = false;
    // A click on a row only partly in view scrolls the list: then every row has moved and
    // the paint must not be skipped.
    if (TopIndex() != top)
        skipPaint_ = false;
    UpdateWindow();
    skipPaint_ = false;
    skipErase_ = false;
}

void TMOJListBox::SelectOnly(int Index)
{
    const int last = LastIndex();
    const int old = ItemIndex();
    // Counts the selected rows other than Index before anything changes, which lets the paint loop
    // below stop at the last one.
    int others = list_.GetSelCount() - (list_.GetSel(Index) ? 1 : 0);
    const bool changed = Index != old;
    bool redraw;
    if (changed) {
        list_.SetSel(true, Index);
        redraw = true;
        // The old caret row needs painting here only if it is unselected, to lose its focus look;
        // a selected one is caught by the loop below.
        if (!list_.GetSel(old))
            DrawUnselected(old);
    } else {
        redraw = !list_.GetSel(Index);
        if (redraw)
            list_.SetSel(true, Index);
    }
    for (int i = 0; i <= last && others > 0; ++i) {
        if (i != Index && list_.GetSel(i)) {
            DrawUnselected(i);
            --others;
        }
    }
    // Must follow the loop, which finds the rows to paint by their still uncleared bits.
    DeselectAllBut(Index, last);
    if (redraw)
        DrawFocusEntry(Index);
    anchor_ = Index;
    anchorSelects_ = true;
    if (changed)
        DoChange(Index);
}

// Gives the range from the anchor to Index the state the anchor row was left in. Rows outside it
// are deselected, except in add mode, which keeps them. The anchor is not moved, so the next
// extension starts from the same row.
void TMOJListBox::ExtendTo(int Index)
{
    const int last = LastIndex();
    const int old = ItemIndex();
    int low, high;
    AnchorRange(Index, low, high);
    const bool changed = Index != old;
    bool redraw;
    if (changed) {
        // Selecting is what moves the caret and scrolls here, even if the row ends up deselected;
        // the final state is set further down.
        list_.SetSel(true, Index);
        redraw = true;
        if (low <= old && old <= high) {
            if (list_.GetSel(old))
                DrawSelected(old);
        } else if (!list_.GetSel(old)) {
            DrawUnselected(old);
        }
    } else {
        // The caret stays, so the row changes its look only if its selection differs from what the
        // anchor asks for.
        redraw = list_.GetSel(Index) != anchorSelects_;
    }
    if (!addMode_) {
        for (int i = 0; i <= last; ++i)
            if ((i < low || i > high) && i != Index && list_.GetSel(i))
                DrawUnselected(i);
        if (low > 0)
            SelItemRange(0, low - 1, false);
    }
    if (!addMode_ || anchorSelects_) {
        if (anchorSelects_)
            for (int i = low; i <= high; ++i)
                if (i != Index && !list_.GetSel(i))
                    DrawSelected(i);
    } else {
        for (int i = low; i <= high; ++i)
            if (i != Index && list_.GetSel(i))
                DrawUnselected(i);
    }
    if (!addMode_ && high < last)
        SelItemRange(high + 1, last, false);
    // The painting is done; now the bits follow. With a deselecting anchor, add mode clears the
    // whole range, otherwise only Index is cleared.
    if (anchorSelects_)
        SelItemRange(low, high, true);
    else if (addMode_)
        SelItemRange(low, high, false);
    else
        list_.SetSel(false, Index);
    if (redraw)
        DrawFocusEntry(Index);
    if (changed)
        DoChange(Index);
}

void TMOJListBox::ToggleAt(int Index)
{
    const int old = ItemIndex();
    // Read before SetSel below, which may select the row just to bring the caret there.
    const bool wasSelected = list_.GetSel(Index);
    const bool changed = Index != old;
    if (changed) {
        list_.SetSel(true, Index);
        DrawEntryState(old);
    }
    // Deselecting leaves the caret on Index. A row that was unselected and not the caret has
    // already been selected above, so only the unchanged caret row still needs it.
    if (wasSelected)
        list_.SetSel(false, Index);
    else if (!changed)
        list_.SetSel(true, Index);
    anchor_ = Index;
    // Remembers the result of the toggle: after a row is switched off, extending from it in add
    // mode clears rows instead of selecting them.
    anchorSelects_ = !wasSelected;
    DrawFocusEntry(Index);
    if (changed)
        DoChange(Index);
}

// Moves the caret without touching the selection. OnChange is fired only while notifyCaret_ is
// set, so a caller that reports the change itself does not report it twice.
void TMOJListBox::MoveCaret(int Index)
{
    const int old = ItemIndex();
    if (Index == old)
        return;
    list_.SetCaretIndex(Index);
    DrawEntryState(old);
    if (notifyCaret_)
        DoChange(Index);
}

// Single selection of a row not fully in view. Unlike ClickSelect it leaves skipPaint_ alone,
// because SetSel scrolls the list and the rows have to be painted at their new places.
void TMOJListBox::SelectScrolled(int Target, int Last)
{
    skipErase_ = true;
    updating_ = true;
    // Compared before SetSel moves the caret; afterwards the two would be equal.
    const bool changed = ItemIndex() != Target;
    DeselectAllBut(Target, Last);
    noFocusRect_ = true;
    list_.SetSel(true, Target);
    noFocusRect_ = false;
    if (changed)
        DoChange(Target);
    updating_ = false;
    UpdateWindow();
    skipErase_ = false;
    anchor_ = Target;
    anchorSelects_ = true;
}

void TMOJListBox::ExtendScrolled(int Target, int Last)
{
    const int old = ItemIndex();
    updating_ = true;
    const bool changed = Target != old;
    int low, high;
    AnchorRange(Target, low, high);
    if (!addMode_) {
        if (low > 0)
            SelItemRange(0, low - 1, false);
        if (high < Last)
            SelItemRange(high + 1, Last, false);
    }
    SelItemRange(low, high, !addMode_ || anchorSelects_);
    skipErase_ = true;
    noFocusRect_ = true;
    if (list_.GetSel(old))
        DrawSelected(old);
    // SetSel moves the caret and scrolls even though the range call above has already selected
    // Target. When the range was cleared it would select the row again, so only the caret moves.
    if (!addMode_ || anchorSelects_)
        list_.SetSel(true, Target);
    else
        MoveCaret(Target);
    noFocusRect_ = false;
    updating_ = false;
    UpdateWindow();
    skipErase_ = false;
    if (changed)
        DoChange(Target);
}

void TMOJListBox::ToggleScrolled(int Target)
{
    const bool wasSelected = list_.GetSel(Target);
    const bool changed = ItemIndex() != Target;
    if (wasSelected) {
        // Clearing a bit moves neither caret nor view, so the caret call has to follow; selecting
        // in the other branch does both.
        list_.SetSel(false, Target);
        list_.SetCaretIndex(Target);
    } else {
        list_.SetSel(true, Target);
    }
    anchor_ = Target;
    anchorSelects_ = !wasSelected;
    if (changed)
        DoChange(Target);
}

// Gives the row a key leads to, counted from the caret, or -1 for an empty list or an initial
// without a match. Steps stop at the ends and do not wrap.
int TMOJListBox::NavTarget(TNavKind Kind, int Last) const
{
    if (Count() == 0)
        return -1;
    const int cur = ItemIndex();
    const int rows = Rows();
    switch (Kind) {
    case nkStay: return cur;
    case nkPrevious: return cur > 0 ? cur - 1 : cur;
    case nkNext: return cur < Last ? cur + 1 : cur;
    case nkPageUp: return cur > 0 ? std::max(cur - (rows - 1), 0) : cur;
    // A page is one less than the visible rows: from row 5 with 10 rows it goes to 14, or to Last
    // if that is nearer.
    case nkPageDown: return cur < Last ? std::min(cur + (rows - 1), Last) : cur;
    case nkFirst: return 0;
    case nkLast: return Last;
    case nkInitial: return FindByInitial(searchChar_);
    }
    return -1;
}

// Searches from the row after the caret, then from the top down to the caret row itself, so
// repeating a letter cycles through its matches and a sole match finds itself.
int TMOJListBox::FindByInitial(char Ch) const
{
    const int last = LastIndex();
    const int cur = ItemIndex();
    auto matches = [this, Ch](int i) {
        const TMOJFile* entry = list_.Object(i);
        if (entry == nullptr || entry->FileName.empty())
            return false;
        char first = entry->FileName.front();
        // Only the entry's letter is raised to a capital, so Ch must already be one to match a
        // letter.
        if (first >= 'a' && first <= 'z')
            first = char(first - ('a' - 'A'));
        return first == Ch;
    };
    for (int i = cur + 1; i <= last; ++i)
        if (matches(i))
            return i;
    for (int i = 0; i <= cur; ++i)
        if (matches(i))
            return i;
    return -1;
}

void TMOJListBox::KeyMove(TNavKind Kind, bool Shift)
{
    const int last = LastIndex();
    const int target = NavTarget(Kind, last);
    if (target < 0)
        return;
    // A fully visible target goes the click way, which paints single rows; the others use the
    // variants that scroll. Shift is tested before add mode in both branches.
    if (list_.FullyVisible(target)) {
        if (Shift) {
            ClickSelect(target, MK_SHIFT);
        } else if (addMode_) {
            if (Kind == nkStay) {
                ClickSelect(target, MK_CONTROL);
            } else {
                // MoveCaret reports the change only under this flag, which is lowered again at
                // once.
                notifyCaret_ = true;
                MoveCaret(target);
                notifyCaret_ = false;
            }
        } else {
            ClickSelect(target, 0);
        }
    } else if (Shift) {
        ExtendScrolled(target, last);
    } else if (addMode_) {
        if (Kind == nkStay) {
            ToggleScrolled(target);
        } else {
            // The caret move itself scrolls the target into view and leaves the selection as it
            // was.
            notifyCaret_ = true;
            MoveCaret(target);
            notifyCaret_ = false;
        }
    } else {
        SelectScrolled(target, last);
    }
}
