// The list control as a user sees it: entries in every state drawn through the row renderer,
// a few selected, the focus in the list. With MOJ_LOOK_DIR set the window is kept there as a
// PNG for a person to look at.

#include "controls/entry_rendering.h"
#include "controls/mojlistbox.h"

#include <QDir>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Builds one list of twenty entries in the waiting, converting, converted, skipped and aborted
// states, draws it in a real window and checks the picture. Each entry is made by a small factory,
// handed to the list as a plain pointer, and drawn by the entry renderer from the list's draw
// callback. Real mouse clicks then select two rows, the window is grabbed once, and the background
// colour is probed in two selected rows and one unselected row.
std::unique_ptr<TMOJFile> Entry(const char* name, TFileState state, TSkipReason reason, uint8_t conversion,
                                TFileImage icon)
{
    auto entry = std::make_unique<TMOJFile>();
    entry->FileName = name;
    entry->Path = std::string("/home/user/") + name;
    entry->State = state;
    entry->Reason = reason;
    entry->Conversion = conversion;
    entry->Icon = icon;
    return entry;
}

TEST(ListLookTest, RowsOfEveryStateInTheRealControl)
{
    // Owns the entries for the whole test. The list gets plain pointers to them, so this vector is
    // declared before the form and is destroyed after the form and its list.
    std::vector<std::unique_ptr<TMOJFile>> entries;
    entries.push_back(Entry("README.TXT", fsWaiting, srNotFound, 0, UnknownFileImage));
    entries.push_back(Entry("日本語メモ.txt", fsConverting, srNone, 0, UnknownFileImage));
    entries.push_back(Entry("SJIS2EUC.TXT", fsConverted, srNone, 0x11, EUCFileImage));
    entries.push_back(Entry("議事録_2026年12月.txt", fsConverted, srNone, 0x21, JISFileImage));
    entries.push_back(Entry("euc2sjis.txt", fsConverted, srNone, 0x02, ShiftJISFileImage));
    entries.push_back(Entry("english.txt", fsConverted, srNone, 0x14, AsciiFileImage));
    entries.push_back(Entry("なぞ.dat", fsConverted, srNone, 0x15, CantIdentFileImage));
    entries.push_back(Entry("gone.txt", fsSkipped, srNotFound, 0, IsntFileImage));
    entries.push_back(Entry("資料", fsSkipped, srDirectory, 0, DirImage));
    entries.push_back(Entry("locked.txt", fsSkipped, srReadOnly, 0, UnknownFileImage));
    entries.push_back(Entry("empty.txt", fsSkipped, srEmpty, 0, UnknownFileImage));
    entries.push_back(Entry("in_use.txt", fsSkipped, srAccessDenied, 0, UnknownFileImage));
    entries.push_back(Entry("program.exe", fsSkipped, srBinary, 0, BinaryFileImage));
    entries.push_back(Entry("ｶﾀｶﾅ.txt", fsSkipped, srAlreadyShiftJIS, 0, ShiftJISFileImage));
    entries.push_back(Entry("already.euc", fsSkipped, srAlreadyEUC, 0, EUCFileImage));
    entries.push_back(Entry("plain.txt", fsSkipped, srNoKanji, 0, AsciiFileImage));
    entries.push_back(Entry("odd.txt", fsSkipped, srCannotIdentify, 0, CantIdentFileImage));
    entries.push_back(Entry("broken.txt", fsAborted, srNone, 0, UnknownFileImage));
    entries.push_back(Entry("after.txt", fsWaiting, srNotFound, 0, UnknownFileImage));
    entries.push_back(Entry("last.txt", fsWaiting, srNotFound, 0, UnknownFileImage));

    QWidget form;
    auto* list = new TMOJListBox(&form);
    // Captures nothing: the entry, the row height and the text offset come from the list that is
    // drawing, so they stay right if the font changes them.
    list->OnSmartDrawItem = [](TMOJListBox* sender, int index, QPainter& dest, const QRect&, uint8_t) {
        DrawEntryRow(dest, *sender->Items().Object(index), ltInputList, sender->ItemHeight(), sender->TextTopBase());
    };
    for (const auto& entry : entries)
        list->Items().Add(entry->FileName, entry.get());
    const int rows = static_cast<int>(entries.size());
    // The two extra pixels are the list's one-pixel frame above and below, so all the rows fit
    // without scrolling and row index equals entry index in the click and colour checks below.
    list->setGeometry(4, 4, 520, rows * list->ItemHeight() + 2);
    form.resize(528, rows * list->ItemHeight() + 10);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    list->setFocus();

    // Two rows picked with Control held, the caret on the second.
    const auto rowCentre = [&](int index) { return QPoint(60, index * list->ItemHeight() + list->ItemHeight() / 2); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(8));
    ASSERT_TRUE(list->Selected(3));
    ASSERT_TRUE(list->Selected(8));
    ASSERT_FALSE(list->Selected(4));

    const QImage shot = form.grab().toImage();
    const QColor highlight = list->palette().color(QPalette::Highlight);
    const QColor base = list->palette().color(QPalette::Base);
    const int x = list->x() + 1 + 300; // beyond every outcome text
    // Window coordinates: the first 1 skips the frame, the last 1 steps below the row's top edge,
    // where the caret row has its dotted focus rectangle. With 18-pixel rows, row 3 is probed at y
    // = 4 + 1 + 54 + 1 = 60.
    const auto rowY = [&](int index) { return list->y() + 1 + index * list->ItemHeight() + 1; };
    EXPECT_EQ(shot.pixelColor(x, rowY(3)), highlight);
    EXPECT_EQ(shot.pixelColor(x, rowY(8)), highlight);
    // Row 4 lies between the two selected ones, so this fails if the Control-click selected a
    // range.
    EXPECT_EQ(shot.pixelColor(x, rowY(4)), base);
    EXPECT_GE(list->ItemHeight(), 18);

    // The folder must exist already: saving creates none, and a failed save fails the test.
    if (const char* dir = std::getenv("MOJ_LOOK_DIR")) {
        ASSERT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("look_list.png"))));
    }
}

} // namespace
