// The list box underneath the file list: caret and scrolling rules of its selection
// operations, hit testing, and the owner-draw requests it makes.

#include "controls/list_box_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Twenty items of 18 pixels; five rows in view.
class ListBoxModelTest : public ::testing::Test {
protected:
    // The row count is given separately from the client size, so the two must be kept in step: 5
    // rows of 18 make 90 pixels. The draw handler comes last so that requests made during set-up
    // aren't recorded.
    void SetUp() override
    {
        for (int i = 0; i < 20; ++i)
            list.Add("item" + std::to_string(i), nullptr);
        list.SetItemHeight(18);
        list.SetClientSize(200, 5 * 18);
        list.SetRows(5);
        list.OnDrawItem = [this](const TOwnerDrawRequest& r) { requests.push_back(r); };
    }

    std::vector<int> Selection() const
    {
        std::vector<int> selected;
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetSel(i))
                selected.push_back(i);
        return selected;
    }

    TListBoxModel list;
    std::vector<TOwnerDrawRequest> requests;
};

// The cases share one list, so selections pile up while the top row is set afresh for each. An
// item below the view lands at index - 5 + 1: item 9 gives top 5, and item 19 gives top 15.
TEST_F(ListBoxModelTest, SelectingMovesTheCaretAndScrollsItIntoView)
{
    struct Row {
        const char* name;
        int top;    // before
        int select; // the item selected
        int caret;  // after
        int newTop;
    };
    const Row rows[] = {
        {"visible: no scroll", 0, 3, 3, 0},
        {"below the view: it becomes the bottom row", 0, 9, 9, 5},
        {"above the view: it becomes the top row", 10, 4, 4, 4},
        {"last item", 0, 19, 19, 15},
    };
    for (const Row& r : rows) {
        list.SetTopIndex(r.top);
        ASSERT_TRUE(list.SetSel(true, r.select)) << r.name;
        EXPECT_EQ(list.GetCaretIndex(), r.caret) << r.name;
        EXPECT_EQ(list.GetTopIndex(), r.newTop) << r.name;
        EXPECT_TRUE(list.GetSel(r.select)) << r.name;
    }
    // One item from each case, 3, 9, 4 and 19: selecting one has not cleared the others.
    EXPECT_EQ(list.GetSelCount(), 4);
}

TEST_F(ListBoxModelTest, DeselectingLeavesCaretAndTopAlone)
{
    list.SetSel(true, 2);
    // Rows 10 to 14 are now in view and item 2 is not, so any scrolling towards it would show in
    // the top index.
    list.SetTopIndex(10);
    ASSERT_TRUE(list.SetSel(false, 2));
    EXPECT_FALSE(list.GetSel(2));
    EXPECT_EQ(list.GetCaretIndex(), 2);
    EXPECT_EQ(list.GetTopIndex(), 10);
}

TEST_F(ListBoxModelTest, RangeSelectionMovesNothingElse)
{
    list.SetCaretIndex(1);
    // Both ends belong to the range. Items 8 to 14 all lie below the view of 0 to 4, yet unlike
    // SetSel the call must not scroll.
    ASSERT_TRUE(list.SelItemRange(true, 8, 14));
    EXPECT_EQ(Selection(), (std::vector<int>{8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(list.GetCaretIndex(), 1);
    EXPECT_EQ(list.GetTopIndex(), 0);

    ASSERT_TRUE(list.SelItemRange(false, 10, 12));
    EXPECT_EQ(Selection(), (std::vector<int>{8, 9, 13, 14}));
    EXPECT_EQ(list.GetCaretIndex(), 1);
    EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(ListBoxModelTest, CaretOnlyMoveScrollsUntilFullyVisible)
{
    // A selection made beforehand shows that the caret moves without changing it.
    list.SelItemRange(true, 0, 1);
    ASSERT_TRUE(list.SetCaretIndex(7));
    EXPECT_EQ(list.GetCaretIndex(), 7);
    EXPECT_EQ(list.GetTopIndex(), 3); // 7 is the last of the five rows 3 ... 7
    EXPECT_TRUE(list.FullyVisible(7));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1}));

    ASSERT_TRUE(list.SetCaretIndex(5)); // already in view
    EXPECT_EQ(list.GetTopIndex(), 3);
    // Item 1 lies above the rows 3 to 7, so it becomes the top row.
    ASSERT_TRUE(list.SetCaretIndex(1));
    EXPECT_EQ(list.GetTopIndex(), 1);
}

TEST_F(ListBoxModelTest, TopIndexKeepsTheLastPageFull)
{
    // The highest top index is 20 - 5 = 15; larger values are cut to it, and negative ones to 0.
    list.SetTopIndex(18);
    EXPECT_EQ(list.GetTopIndex(), 15);
    list.SetTopIndex(-3);
    EXPECT_EQ(list.GetTopIndex(), 0);

    // Fewer items than rows: the list cannot scroll at all.
    TListBoxModel small;
    small.SetRows(5);
    small.Add("a", nullptr);
    small.Add("b", nullptr);
    small.SetTopIndex(1);
    EXPECT_EQ(small.GetTopIndex(), 0);
}

// The row is y / 18 rounded down, added to the top index: 17 stays in row 4, 18 begins row 5, and
// 89 gives 4 + 4 = 8.
TEST_F(ListBoxModelTest, ItemAtPosCountsFromTheTopRow)
{
    list.SetTopIndex(4);
    EXPECT_EQ(list.ItemAtPos(10, 0, true), 4);
    EXPECT_EQ(list.ItemAtPos(10, 17, true), 4);
    EXPECT_EQ(list.ItemAtPos(10, 18, true), 5);
    EXPECT_EQ(list.ItemAtPos(199, 89, true), 8);
    EXPECT_EQ(list.ItemAtPos(200, 10, true), -1); // right of the client area
    // With false as the last argument, a point that hits no item gives the item count instead of
    // -1.
    EXPECT_EQ(list.ItemAtPos(10, -1, false), 20);
}

// Two items fill y = 0 to 35, so 36 is the first pixel below them although it is still inside the
// client area of 90.
TEST(ListBoxModelShortList, ItemAtPosBelowTheLastItem)
{
    TListBoxModel list;
    list.SetItemHeight(18);
    list.SetClientSize(200, 90);
    list.SetRows(5);
    list.Add("a", nullptr);
    list.Add("b", nullptr);
    EXPECT_EQ(list.ItemAtPos(5, 20, true), 1);
    EXPECT_EQ(list.ItemAtPos(5, 36, true), -1);
    EXPECT_EQ(list.ItemAtPos(5, 36, false), 2);
    EXPECT_EQ(list.ItemAtPos(5, 89, true), -1);
}

// Reading with a bad index throws, while the calls that change something return false and leave
// caret and selection as they were.
TEST_F(ListBoxModelTest, IndexesOutsideTheItems)
{
    EXPECT_THROW(list.GetSel(20), EListError);
    EXPECT_THROW(list.GetSel(-1), EListError);
    EXPECT_THROW(list.Object(20), EListError);
    EXPECT_FALSE(list.SetSel(true, 20));
    EXPECT_FALSE(list.SetCaretIndex(-1));
    EXPECT_EQ(list.GetCaretIndex(), 0);
    EXPECT_TRUE(Selection().empty());

    list.Clear();
    // An empty list has no caret item, which -1 stands for; even index 0 is then out of range.
    EXPECT_EQ(list.GetCaretIndex(), -1);
    EXPECT_EQ(list.GetTopIndex(), 0);
    EXPECT_THROW(list.GetSel(0), EListError);
}

// The order of the requests counts as much as their content, since each one carries the item's
// state at that moment. Clearing the record between steps lets every step count from zero.
TEST_F(ListBoxModelTest, OwnerDrawRequestsForChangedVisibleItems)
{
    list.SetFocused(true);
    ASSERT_EQ(requests.size(), 1u); // the caret shows the focus now
    EXPECT_EQ(requests[0].Index, 0);
    EXPECT_EQ(requests[0].Action, odaFocus);
    EXPECT_EQ(requests[0].State, odsFocus);
    requests.clear();

    // This one call makes three requests because the selection is drawn before the caret moves
    // from 0 to 2. Item 2 is therefore asked for twice, first without and then with odsFocus.
    list.SetSel(true, 2);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Index, 2); // selected, not yet the caret
    EXPECT_EQ(requests[0].Action, odaSelect);
    EXPECT_EQ(requests[0].State, odsSelected);
    EXPECT_EQ(requests[1].Index, 0); // the old caret
    EXPECT_EQ(requests[1].Action, odaFocus);
    EXPECT_EQ(requests[1].State, 0);
    EXPECT_EQ(requests[2].Index, 2);
    EXPECT_EQ(requests[2].State, odsSelected | odsFocus);
    requests.clear();

    // Nothing changes: nothing is asked for.
    list.SetSel(true, 2);
    // These items are already unselected, so the call has no change to show.
    list.SelItemRange(false, 5, 19);
    EXPECT_TRUE(requests.empty());

    // Only the rows in view are drawn by the list box.
    list.SelItemRange(true, 3, 12);
    // The range runs to 12, but the view ends at row 4, which leaves items 3 and 4.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Index, 3);
    EXPECT_EQ(requests[1].Index, 4);
    requests.clear();

    // Without the focus a caret move asks for nothing.
    list.SetFocused(false);
    // Drops whatever losing the focus may have asked for, so that only the caret move is judged.
    // Item 1 is in view, so scrolling plays no part.
    requests.clear();
    list.SetCaretIndex(1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ListBoxModelTest, ScrollingAndNewItemsInvalidate)
{
    int invalidations = 0;
    std::vector<int> tops;
    list.OnInvalidate = [&] { ++invalidations; };
    list.OnTopIndexChanged = [&](int top) { tops.push_back(top); };

    list.SetSel(true, 3); // in view
    EXPECT_EQ(invalidations, 0);
    // Item 12 becomes the bottom row, with the top at 12 - 5 + 1 = 8; the scroll is reported once
    // to each handler.
    list.SetSel(true, 12);
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(tops, std::vector<int>{8});
    // The new item gets index 20, outside the visible rows 8 to 12, so nothing on show changes.
    list.Add("below the view", nullptr);
    EXPECT_EQ(invalidations, 1);
    list.Clear();
    EXPECT_EQ(invalidations, 3); // scrolled back to the top, and the rows are gone
    EXPECT_EQ(tops, (std::vector<int>{8, 0}));
}

} // namespace
