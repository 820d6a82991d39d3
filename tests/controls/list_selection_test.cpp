// The file list's selection model driven as a user drives it: clicks with and without Shift
// and Control, add mode, navigation and page keys, type-ahead, and the open requests.

#include "list_form.h"

#include "controls/mojlistbox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

// Drives the list through real clicks and key presses and compares what it reports afterwards.
// Four values make up the model the tests check: the selected entries, the caret (ItemIndex), the
// anchor from which Shift extends, and whether that anchor selects or deselects. The form supplies
// the list, a second control to take the focus, and records of caret changes, open requests and
// keys that reached the window. Those records pile up, so tests clear them after their setup
// steps. Several tables are sequences in which each step starts from the state the step before
// left.
constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

TEST(ListSelectionTest, ClickSequences)
{
    struct Step {
        int index;
        Qt::KeyboardModifiers mods;
    };
    // One case: the clicks are made in order on a fresh list, and the other fields are the state
    // expected after the last one.
    struct Row {
        const char* name;
        std::vector<Step> clicks;
        std::vector<int> selected;
        int caret;
        int anchor;
        // False after a Control-click that took its entry out of the selection, and also before
        // the first click.
        bool anchorSelects;
    };
    // The anchor follows plain and Control-clicks but not Shift-clicks: after 2, then Shift on 5
    // and Shift on 0, it is still 2, so the range turns round to 0..2. A deselecting anchor makes
    // a Shift-click select nothing: 2, Control 4, Control 2, Shift 6 ends with an empty selection
    // although the caret reaches 6.
    const Row rows[] = {
        {"plain click", {{3, kNone}}, {3}, 3, 3, true},
        {"a plain click replaces the selection", {{3, kNone}, {1, kCtrl}, {7, kNone}}, {7}, 7, 7, true},
        {"shift-click extends from the anchor", {{2, kNone}, {5, kShift}}, Range(2, 5), 5, 2, true},
        {"shift-click back across the anchor", {{2, kNone}, {5, kShift}, {0, kShift}}, Range(0, 2), 0, 2, true},
        {"shift-click drops what lies outside the range", {{7, kNone}, {1, kCtrl}, {5, kShift}}, {1, 2, 3, 4, 5}, 5, 1, true},
        {"control-click adds", {{2, kNone}, {4, kCtrl}}, {2, 4}, 4, 4, true},
        {"control-click on a selected entry removes it", {{2, kNone}, {4, kCtrl}, {2, kCtrl}}, {4}, 2, 2, false},
        {"shift-click after a deselecting control-click", {{2, kNone}, {4, kCtrl}, {2, kCtrl}, {6, kShift}}, {}, 6, 2, false},
        {"shift-click before any click", {{3, kShift}}, {}, 3, 0, false},
        {"shift wins over control", {{1, kNone}, {3, kShift | kCtrl}}, Range(1, 3), 3, 1, true},
        {"control-click on the caret toggles it", {{4, kNone}, {4, kCtrl}}, {}, 4, 4, false},
    };
    for (const Row& r : rows) {
        // A new form for each case, because caret and anchor would otherwise carry over. The case
        // with no earlier click relies on the initial anchor 0 that does not select.
        ListForm f(10, 10);
        for (const Step& s : r.clicks)
            f.Click(s.index, s.mods);
        EXPECT_EQ(f.Selection(), r.selected) << r.name;
        EXPECT_EQ(f.list->ItemIndex(), r.caret) << r.name;
        EXPECT_EQ(f.list->Anchor(), r.anchor) << r.name;
        EXPECT_EQ(f.list->AnchorSelects(), r.anchorSelects) << r.name;
    }
}

TEST(ListSelectionTest, OnChangeOnlyWhenTheCaretMoves)
{
    ListForm f(10, 10);
    f.Click(0); // the caret starts on item 0
    EXPECT_TRUE(f.changes.empty());
    f.Click(3);
    f.Click(3);
    f.Click(3, kCtrl);
    f.Click(3, kShift);
    // Three further presses on item 3 change at most the selection, so the caret is reported once.
    EXPECT_EQ(f.changes, std::vector<int>{3});
    f.Click(5, kShift);
    f.Click(1, kCtrl);
    EXPECT_EQ(f.changes, (std::vector<int>{3, 5, 1}));

    // A press below the last item only takes the focus.
    f.list->setGeometry(0, 0, 300, 14 * f.list->ItemHeight() + 2);
    // The ten entries fill rows 0 to 9. This point is three pixels into row 12, which is blank but
    // inside the enlarged list.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, QPoint(40, 12 * f.list->ItemHeight() + 3));
    EXPECT_EQ(f.list->ItemIndex(), 1);
    EXPECT_EQ(f.changes.size(), 3u);
}

TEST(ListSelectionTest, AddModeMovesTheCaretAloneAndSpaceToggles)
{
    ListForm f(10);
    f.Click(2);
    // Drops the report of the click on 2, so that the lists compared below start with the first
    // Down key.
    f.changes.clear();
    f.Key(Qt::Key_F8, kShift);
    ASSERT_TRUE(f.list->AddMode());
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.list->ItemIndex(), 4);
    EXPECT_EQ(f.changes, (std::vector<int>{3, 4}));
    EXPECT_EQ(f.Selection(), std::vector<int>{2});

    // Space toggles the caret entry and also makes it the anchor, which the Shift step below
    // depends on.
    f.Key(Qt::Key_Space);
    EXPECT_EQ(f.Selection(), (std::vector<int>{2, 4}));
    // Shift extends from the anchor (now 4) without dropping the rest.
    f.Key(Qt::Key_Down);
    // The caret goes from 5 to 6 and the range runs from anchor 4, so 5 is selected although the
    // plain Down passed over it. Entry 2 is outside the range and survives, unlike with Shift
    // outside add mode.
    f.Key(Qt::Key_Down, kShift);
    EXPECT_EQ(f.Selection(), (std::vector<int>{2, 4, 5, 6}));
    f.Key(Qt::Key_Space);
    EXPECT_EQ(f.Selection(), (std::vector<int>{2, 4, 5}));
    // One report for each Down key. The two Space presses toggled entries without moving the caret
    // and add nothing.
    EXPECT_EQ(f.changes, (std::vector<int>{3, 4, 5, 6}));

    // Scrolled out of view: the caret still moves alone.
    f.Key(Qt::Key_End);
    EXPECT_EQ(f.list->ItemIndex(), 9);
    // Ten entries in five rows: the last page starts at 5.
    EXPECT_EQ(f.list->TopIndex(), 5);
    EXPECT_EQ(f.Selection(), (std::vector<int>{2, 4, 5}));
    EXPECT_TRUE(f.list->AddMode());

    // A press leaves add mode and selects as a plain click does.
    f.Click(7);
    EXPECT_FALSE(f.list->AddMode());
    EXPECT_EQ(f.Selection(), std::vector<int>{7});

    // Shift+F8 twice is add mode off again; losing the focus ends it too.
    f.Key(Qt::Key_F8, kShift);
    f.Key(Qt::Key_F8, kShift);
    EXPECT_FALSE(f.list->AddMode());
    f.Key(Qt::Key_F8, kShift);
    // The focus goes to the form's second control while add mode is on, having been switched on
    // again just above.
    f.other->setFocus();
    EXPECT_FALSE(f.list->AddMode());
}

TEST(ListSelectionTest, PageKeysOnOneRow)
{
    ListForm f(10, 1);
    ASSERT_EQ(f.list->Rows(), 1);
    // Selects six entries directly, with the caret left on 0, so that the page keys have a
    // selection to collapse.
    f.list->Items().SelItemRange(true, 0, 5);
    // A page moves the caret by one row less than the view holds, which is zero here. The caret
    // must stay, yet the key still has to reduce the selection to the caret entry.
    for (int key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        f.Key(key);
        EXPECT_EQ(f.list->ItemIndex(), 0);
        EXPECT_EQ(f.Selection(), std::vector<int>{0});
    }
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_PageDown);
    EXPECT_EQ(f.list->ItemIndex(), 1);
    // With one visible row the top entry has to follow the caret.
    EXPECT_EQ(f.list->TopIndex(), 1);
}

TEST(ListSelectionTest, NavigationKeys)
{
    // A key and the state expected after it. The steps share one list, so each expectation builds
    // on the step before it.
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int caret;
        int top;
        std::vector<int> selected;
    };
    // Twenty entries, five rows; the list starts with a click on item 0.
    const Step steps[] = {
        {"page down inside the view", Qt::Key_PageDown, kNone, 4, 0, {4}},
        {"page down out of view scrolls", Qt::Key_PageDown, kNone, 8, 4, {8}},
        {"page up inside the view", Qt::Key_PageUp, kNone, 4, 4, {4}},
        {"page up out of view", Qt::Key_PageUp, kNone, 0, 0, {0}},
        {"page up on the first entry", Qt::Key_PageUp, kNone, 0, 0, {0}},
        {"shift page down", Qt::Key_PageDown, kShift, 4, 0, Range(0, 4)},
        {"shift page down out of view", Qt::Key_PageDown, kShift, 8, 4, Range(0, 8)},
        {"end", Qt::Key_End, kNone, 19, 15, {19}},
        {"page down on the last entry", Qt::Key_PageDown, kNone, 19, 15, {19}},
        {"down on the last entry", Qt::Key_Down, kNone, 19, 15, {19}},
        {"up", Qt::Key_Up, kNone, 18, 15, {18}},
        {"left", Qt::Key_Left, kNone, 17, 15, {17}},
        {"right", Qt::Key_Right, kNone, 18, 15, {18}},
        {"home", Qt::Key_Home, kNone, 0, 0, {0}},
        {"up on the first entry", Qt::Key_Up, kNone, 0, 0, {0}},
        {"shift end", Qt::Key_End, kShift, 19, 15, Range(0, 19)},
        {"page up from the end", Qt::Key_PageUp, kNone, 15, 15, {15}},
        {"shift home", Qt::Key_Home, kShift, 0, 0, Range(0, 15)},
    };
    // With five rows a page is four entries: 0 to 4 reaches the last visible row, then 4 to 8
    // scrolls until 8 is the bottom row and 4 the top. The top cannot pass 20 - 5 = 15. Inserting
    // or reordering steps changes what the later ones must expect; "shift home" gives 0..15 only
    // because the step before it put the anchor on 15.
    ListForm f(20);
    f.Click(0);
    for (const Step& s : steps) {
        f.Key(s.key, s.mods);
        EXPECT_EQ(f.list->ItemIndex(), s.caret) << s.name;
        EXPECT_EQ(f.list->TopIndex(), s.top) << s.name;
        EXPECT_EQ(f.Selection(), s.selected) << s.name;
    }
}

TEST(ListSelectionTest, DownOnTheLastVisibleRowScrollsAndDeselectsTheRest)
{
    ListForm f(20);
    f.Click(4);
    f.Click(1, kCtrl);
    f.Click(4, kCtrl); // the caret goes back to 4, which this toggles off
    f.Click(4, kCtrl); // and on again
    ASSERT_EQ(f.Selection(), (std::vector<int>{1, 4}));
    f.changes.clear();
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.list->ItemIndex(), 5);
    // The view moves by a single row, just enough to show entry 5 under 1 to 4.
    EXPECT_EQ(f.list->TopIndex(), 1);
    EXPECT_EQ(f.Selection(), std::vector<int>{5});
    EXPECT_EQ(f.changes, std::vector<int>{5});
    // A plain key move takes the anchor along. If it stayed on 4, the Shift-click below would
    // select only 3 and 4.
    EXPECT_EQ(f.list->Anchor(), 5);
    // The next Shift-click extends from the entry reached.
    f.Click(3, kShift);
    EXPECT_EQ(f.Selection(), Range(3, 5));
}

TEST(ListSelectionTest, ShiftWithADeselectingAnchor)
{
    // In view the range is the target alone and is deselected; out of view the target is
    // selected.
    ListForm f(20);
    f.Click(2);
    // Toggles the only selected entry off, which leaves caret and anchor on 2 with an anchor that
    // deselects.
    f.Click(2, kCtrl);
    ASSERT_FALSE(f.list->AnchorSelects());
    f.Key(Qt::Key_Down, kShift);
    EXPECT_TRUE(f.Selection().empty());
    EXPECT_EQ(f.list->ItemIndex(), 3);
    // Entry 19 is outside the five visible rows, so this takes the out-of-view path: the target
    // alone is selected, while the anchor stays on 2.
    f.Key(Qt::Key_End, kShift);
    EXPECT_EQ(f.Selection(), std::vector<int>{19});
    EXPECT_EQ(f.list->ItemIndex(), 19);
    EXPECT_EQ(f.list->Anchor(), 2);
}

TEST(ListSelectionTest, SpaceOnACaretScrolledOutOfView)
{
    ListForm f(20);
    f.Click(2);
    f.Click(3, kCtrl);
    f.Click(2, kCtrl); // the caret on 2, only 3 selected
    // The scroll bar moves the view and leaves the caret on 2, which is now above the visible
    // rows.
    f.list->verticalScrollBar()->setValue(10);
    ASSERT_EQ(f.list->TopIndex(), 10);
    f.Key(Qt::Key_Space);
    // Outside add mode Space selects the caret entry and drops the others, here 3, and scrolls
    // back until the caret entry is the top row.
    EXPECT_EQ(f.Selection(), std::vector<int>{2});
    EXPECT_EQ(f.list->TopIndex(), 2);

    // In add mode Space toggles the caret entry out of view too, and brings it back.
    f.Key(Qt::Key_F8, kShift);
    f.list->verticalScrollBar()->setValue(10);
    f.Key(Qt::Key_Space);
    EXPECT_TRUE(f.Selection().empty());
    EXPECT_EQ(f.list->TopIndex(), 2);
    EXPECT_EQ(f.list->ItemIndex(), 2);
    // The toggle took entry 2 out, so the anchor now deselects; the second Space below turns both
    // round again.
    EXPECT_FALSE(f.list->AnchorSelects());
    f.list->verticalScrollBar()->setValue(10);
    f.Key(Qt::Key_Space);
    EXPECT_EQ(f.Selection(), std::vector<int>{2});
    EXPECT_TRUE(f.list->AnchorSelects());
}

TEST(ListSelectionTest, TypeAheadFindsTheNextInitialAndWraps)
{
    // Entries 1, 3 and 6 begin with r in either case. Entries 4 and 5 begin with the asterisk and
    // the space that must not find them, and the empty name at the end has to be passed over when
    // the search wraps from 6 to 1.
    const std::vector<std::string> names = {"alpha", "Rose.txt", "beta", "red.doc", "*star", " space", "rain", ""};
    ListForm f(names, 10);
    f.Type('r');
    EXPECT_EQ(f.list->ItemIndex(), 1);
    f.Type('r');
    EXPECT_EQ(f.list->ItemIndex(), 3);
    f.Type('R');
    EXPECT_EQ(f.list->ItemIndex(), 6);
    f.Type('r'); // wraps to the top
    EXPECT_EQ(f.list->ItemIndex(), 1);
    EXPECT_EQ(f.Selection(), std::vector<int>{1});
    EXPECT_EQ(f.changes, (std::vector<int>{1, 3, 6, 1}));

    // The only match is the caret entry itself: it stays.
    f.Type('b');
    f.Type('b');
    EXPECT_EQ(f.list->ItemIndex(), 2);

    // Neither an asterisk nor a space starts a search.
    f.Type('*');
    EXPECT_EQ(f.list->ItemIndex(), 2);
    EXPECT_EQ(f.Selection(), std::vector<int>{2});
    // The space key acts as Space on the caret entry, so entry 5, whose name begins with a space,
    // is not looked for.
    f.Type(' ');
    EXPECT_EQ(f.list->ItemIndex(), 2);
    f.Type('z'); // no match at all
    EXPECT_EQ(f.list->ItemIndex(), 2);

    // With Shift held the selection extends from the anchor to the entry found.
    f.Type('R', kShift);
    EXPECT_EQ(f.list->ItemIndex(), 3);
    EXPECT_EQ(f.Selection(), Range(2, 3));
}

TEST(ListSelectionTest, TypeAheadCharacters)
{
    // One typed character and whether it may move the caret. There is an entry beginning with each
    // of them, so a caret that stays means the character was refused and not that nothing matched.
    struct Row {
        char ch;
        bool starts; // whether the character may start a search
    };
    const Row rows[] = {
        {'!', true},  {'#', true},  {'$', true},  {'%', true},  {'&', true},  {'\'', true},
        {'(', true},  {')', true},  {'-', true},  {'0', true},  {'9', true},  {'@', true},
        {'A', true},  {'q', true},  {'_', true},  {'{', true},  {'}', true},  {'~', true},
        {'"', false}, {'*', false}, {'+', false}, {',', false}, {'.', false}, {'/', false},
        {':', false}, {';', false}, {'<', false}, {'=', false}, {'>', false}, {'?', false},
        {'[', false}, {'\\', false}, {']', false}, {'^', false}, {'`', false}, {'|', false},
    };
    std::vector<std::string> names = {"start"};
    for (const Row& r : rows)
        names.push_back(std::string(1, r.ch) + "name");
    ListForm f(names, 40);
    // Row i of the table is entry i + 1, because "start" comes first. The last accepted character,
    // the tilde at i = 17, leaves the caret on 18, and the refused ones after it must all keep it
    // there.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const int before = f.list->ItemIndex();
        f.Type(rows[i].ch);
        EXPECT_EQ(f.list->ItemIndex(), rows[i].starts ? int(i) + 1 : before) << rows[i].ch;
    }
}

TEST(ListSelectionTest, EnterAndDoubleClickAskToOpen)
{
    ListForm f(10);
    f.Click(3);
    f.Key(Qt::Key_Return);
    f.Key(Qt::Key_Return, kShift);
    // The keypad's Enter arrives with a modifier of its own, which must not be taken for Shift:
    // the flag recorded with the request is true for Shift alone.
    f.Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.opens, (std::vector<std::pair<int, bool>>{{3, false}, {3, true}, {3, false}}));
    EXPECT_EQ(f.Selection(), std::vector<int>{3});

    f.opens.clear();
    // Puts the caret on 0, so the double click has to move it to 4 before asking to open.
    f.Key(Qt::Key_Home);
    f.DoubleClick(f.RowPoint(4));
    f.DoubleClick(f.RowPoint(4), kShift);
    EXPECT_EQ(f.opens, (std::vector<std::pair<int, bool>>{{4, false}, {4, true}}));
    EXPECT_EQ(f.Selection(), std::vector<int>{4});
}

TEST(ListSelectionTest, NothingToOpenInAnEmptyListOrBelowTheLastEntry)
{
    // With no entries there is no valid caret: keys, typing and clicks must leave it at -1 and
    // report nothing.
    ListForm empty(0);
    empty.Key(Qt::Key_Return);
    empty.Key(Qt::Key_Down);
    empty.Type('f');
    empty.Click(0);
    EXPECT_TRUE(empty.opens.empty());
    EXPECT_TRUE(empty.changes.empty());
    EXPECT_EQ(empty.list->ItemIndex(), -1);

    ListForm few(2);
    // Row 3 is blank below the two entries, so there is no entry the request could name.
    few.DoubleClick(few.RowPoint(3));
    EXPECT_TRUE(few.opens.empty());
}

TEST(ListSelectionTest, OtherKeysDoNotReachTheListBox)
{
    ListForm f(20);
    f.Click(2);
    f.Click(4, kShift);
    f.changes.clear();
    // F8 stands here without Shift, which does not switch add mode on.
    const int keys[] = {Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Backspace,
                        Qt::Key_F2, Qt::Key_F8, Qt::Key_A, Qt::Key_Plus, Qt::Key_Control};
    for (int key : keys)
        f.Key(key);
    f.Key(Qt::Key_Z, kCtrl);
    f.Key(Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(f.Selection(), Range(2, 4));
    EXPECT_EQ(f.list->ItemIndex(), 4);
    EXPECT_EQ(f.list->TopIndex(), 0);
    EXPECT_TRUE(f.changes.empty());
    // The list swallows these keys: they neither change it nor travel on to the window.
    EXPECT_TRUE(f.form.keysReceived.empty());

    // Help and the add-mode key are handed on to the window.
    f.Key(Qt::Key_F1);
    f.Key(Qt::Key_F8, kShift);
    EXPECT_EQ(f.form.keysReceived, (std::vector<int>{Qt::Key_F1, Qt::Key_F8}));
}

TEST(ListSelectionTest, WithAltTheListKeysGoOnToTheWindow)
{
    const int keys[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left,  Qt::Key_Right,
                        Qt::Key_Home,   Qt::Key_End,      Qt::Key_PageUp, Qt::Key_PageDown,
                        Qt::Key_Space,  Qt::Key_Return,   Qt::Key_Enter};
    // Both values are of the flags type, as the braced list needs elements of one type. Shift is
    // added in the second round because it gives most of these keys another effect when Alt is not
    // held.
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | kShift}) {
        ListForm f(20);
        f.Click(2);
        f.Click(4, kCtrl); // without Alt, Space would leave 4 alone selected
        ASSERT_EQ(f.Selection(), (std::vector<int>{2, 4}));
        ASSERT_EQ(f.list->ItemIndex(), 4);
        f.changes.clear();
        for (int key : keys)
            f.Key(key, mods);
        // Shift+F8 switches add mode on by itself; with Alt held as well it must not.
        f.Key(Qt::Key_F8, mods | kShift);
        EXPECT_EQ(f.list->ItemIndex(), 4) << mods.toInt();
        EXPECT_EQ(f.list->TopIndex(), 0) << mods.toInt();
        EXPECT_EQ(f.Selection(), (std::vector<int>{2, 4})) << mods.toInt();
        EXPECT_FALSE(f.list->AddMode()) << mods.toInt();
        EXPECT_TRUE(f.changes.empty()) << mods.toInt();
        EXPECT_TRUE(f.opens.empty()) << mods.toInt();
        // The window must get every key once and in the order pressed: the eleven of the table,
        // then F8.
        std::vector<int> handedOn(std::begin(keys), std::end(keys));
        handedOn.push_back(Qt::Key_F8);
        EXPECT_EQ(f.form.keysReceived, handedOn) << mods.toInt();
    }
}

} // namespace
