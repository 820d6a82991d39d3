// The help commands through the real window: every help context opens its topic, the Help
// menu's contents and keyword search, F1 on controls and menus, the help file looked for under
// the program's name, and the about box with its cursor during a run.

#include "window_fixture.h"

#include "app/about_box.h"
#include "app/help.h"
#include "app/help_document.h"
#include "app/help_window.h"
#include "controls/mojlistbox.h"
#include "program/startup.h"
#include "support/message_script.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <iconv.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace moj::test;

namespace {

// The title is checked along with the number, so a topic filed under the wrong context is noticed.
struct ContextRow {
    int Context;
    const char* Title;
};

// Every context number the program asks for, with the title of the topic it must open.
const ContextRow kContexts[] = {
    {2100, "メインウィンドウ"},
    {2200, "ファイル メニュー"},
    {2210, "表示 メニュー"},
    {2220, "オプション メニュー"},
    {2230, "ヘルプ メニュー"},
    {2250, "ツールバーのポップアップメニュー"},
    {2300, "変換ボタン"},
    {2400, "ファイルリスト"},
    {1110, "[ファイルを選択] ダイアログ"},
    {1120, "[別ファイルに出力] ダイアログ"},
    {2500, "オプション: 出力コード"},
    {2510, "オプション: 入力コード"},
    {2520, "オプション: ファイル全般"},
    {2530, "オプション: ビューア"},
    {2540, "オプション: ユーザインタフェース"},
    {2550, "オプション: Unicode"},
    {10, "オプション ダイアログ"},
};

// Returns a reference, so callers can chain calls without a null check. A missing or hidden help
// window throws instead, which ends the test as a failure.
THelpWindow& HelpShown()
{
    THelpWindow* help = CurrentHelpWindow();
    if (help == nullptr || !help->isVisible())
        throw std::runtime_error("no help window is shown");
    return *help;
}

std::string TitleShown()
{
    return HelpShown().CurrentTitle().toStdString();
}

// Runs check while the next modal dialog is open, then closes it with Enter.
void CheckModal(std::function<void(QWidget*)> check)
{
    // The check is moved into the closure because it runs after CheckModal has returned. Whatever
    // it captures by reference must therefore live until the dialog has closed. Enter is sent even
    // after a failed assertion inside the check, so the dialog does not stay open and block the
    // test.
    WhileModal([check = std::move(check)](QWidget* modal) {
        check(modal);
        QTest::keyClick(modal, Qt::Key_Return);
    });
}

TEST_F(WindowTest, EveryHelpContextOpensItsTopic)
{
    TMOJWClass& w = Open();
    for (const ContextRow& row : kContexts) {
        // The help window from the previous context is still open here, so this also covers
        // switching an open window to another topic.
        ShowHelpContext(&w, row.Context);
        EXPECT_EQ(HelpShown().CurrentTopic(), std::to_string(row.Context));
        EXPECT_EQ(TitleShown(), row.Title) << "context " << row.Context;
        EXPECT_TRUE(HelpShown().windowTitle().endsWith(QString::fromUtf8(row.Title)));
    }
}

// Each topic's links lead to topics of the document, and from the contents page every topic
// the program asks for can be reached.
TEST_F(WindowTest, TheContentsReachEveryTopicAndNoLinkIsBroken)
{
    TMOJWClass& w = Open();
    w.ContentsMItem->trigger();
    EXPECT_EQ(HelpShown().CurrentTopic(), "contents");
    EXPECT_EQ(TitleShown(), "目次");

    // Captures the topic id after the "#"; links that do not start with "#" are passed over.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    // Serves both as the queue of topics still to visit and as the record of those already seen.
    std::vector<std::string> reached{"contents"};
    // Goes by index because the body appends to the vector, which would invalidate iterators. The
    // loop ends when a pass over the remaining topics yields no new id.
    for (size_t i = 0; i < reached.size(); ++i) {
        ASSERT_TRUE(HelpShown().ShowTopic(reached[i])) << "a link to the missing topic " << reached[i];
        for (const auto& match : link.globalMatch(HelpShown().Browser->toHtml())) {
            const std::string id = match.captured(1).toStdString();
            // Topics may link back to each other; without this test such a cycle would keep the
            // loop going for ever.
            if (std::find(reached.begin(), reached.end(), id) == reached.end())
                reached.push_back(id);
        }
    }
    for (const ContextRow& row : kContexts)
        EXPECT_NE(std::find(reached.begin(), reached.end(), std::to_string(row.Context)), reached.end())
            << "context " << row.Context << " is not reached from the contents";

    // A link followed in the browser opens its topic; Back returns.
    HelpShown().ShowContents();
    // Emitting the signal follows the link without having to find its position on the page.
    emit HelpShown().Browser->anchorClicked(QUrl(QStringLiteral("#2400")));
    EXPECT_EQ(TitleShown(), "ファイルリスト");
    HelpShown().BackButton->click();
    EXPECT_EQ(TitleShown(), "目次");
}

// The one code point glibc's converter from `code` gives the two bytes, 0 for none.
char32_t CodePointOf(const char* code, unsigned char lead, unsigned char trail)
{
    // Naming the byte order keeps iconv from writing a byte order mark, so one character takes
    // exactly four bytes of output.
    iconv_t cd = iconv_open("UTF-32LE", code);
    // A missing converter looks the same as a missing character. If EUC-JP is not available, the
    // set of differences stays empty and the caller's size check reports it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPos = in;
    char* outPos = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t done = iconv(cd, &inPos, &inLeft, &outPos, &outLeft);
    iconv_close(cd);
    // Accepts only a conversion that used both bytes and wrote one code point, leaving 4 of the 8
    // output bytes. A pair that yields two code points leaves 0 and counts as none.
    if (done == static_cast<size_t>(-1) || inLeft != 0 || outLeft != 4)
        return 0;
    // Put together byte by byte, so the result does not depend on the host's byte order: 5E FF 00
    // 00 gives U+FF5E.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Pads with zeros up to the given number of digits but does not cut longer values: 0x5C with 4
// digits gives "005C".
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The help's table of the characters on which the CP932 and JIS tables differ holds exactly
// the JIS X 0208 characters that glibc's CP932 and EUC-JP converters give different code
// points, each with its Shift-JIS and EUC bytes, its row and cell, and both code points.
TEST_F(WindowTest, TheUtf8TopicTablesExactlyTheCharactersCP932AndJISDisagreeOn)
{
    using Row = std::tuple<std::string, std::string, std::string, std::string, std::string>;
    // A set, so the order of the rows in the help does not matter when the two are compared.
    std::set<Row> differing;
    for (unsigned ku = 1; ku <= 94; ++ku)
        for (unsigned ten = 1; ten <= 94; ++ten) {
            // Row and cell 1 to 94 become the JIS bytes 0x21 to 0x7E; setting the high bit gives
            // the EUC bytes. Row 1, cell 33 gives 0x21 0x41, in EUC A1C1.
            const unsigned j1 = 0x20 + ku, j2 = 0x20 + ten;
            const char32_t jis = CodePointOf("EUC-JP", static_cast<unsigned char>(j1 | 0x80), static_cast<unsigned char>(j2 | 0x80));
            if (jis == 0)
                continue; // no character there
            // Two rows share one lead byte. Rows 1 and 2 give 0x81, row 62 gives 0x9F, and row 63
            // goes on at 0xE0, because the range between holds the single-byte katakana.
            const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
            // Odd rows take the lower trail bytes and skip 0x7F: 0x5F becomes 0x7E and 0x60
            // becomes 0x80. Even rows run from 0x9F to 0xFC. Row 1, cell 33 thus becomes 8160,
            // which is U+301C by JIS and U+FF5E by CP932.
            const unsigned s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
            const char32_t cp932 = CodePointOf("CP932", static_cast<unsigned char>(s1), static_cast<unsigned char>(s2));
            if (cp932 != jis)
                differing.emplace(std::to_string(ku) + "-" + std::to_string(ten), Hex(s1 * 256 + s2, 4),
                                  Hex((j1 | 0x80) * 256 + (j2 | 0x80), 4), "U+" + Hex(jis, 4), "U+" + Hex(cp932, 4));
        }
    ASSERT_GE(differing.size(), 6u) << "glibc's converters are missing";

    // Reads the document compiled into the program directly, so no window is opened for this test.
    QFile file(QStringLiteral(":/app/moj_help.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const THelpDocument document = THelpDocument::Parse(file.readAll().toStdString());
    const THelpTopic* topic = document.Find("utf8");
    ASSERT_NE(topic, nullptr);
    // Each form shown as the character and its code point.
    const QRegularExpression row(QStringLiteral(
        "<tr><td>[^<]+</td><td>([0-9]+-[0-9]+)</td><td>([0-9A-F]{4})</td><td>([0-9A-F]{4})</td>"
        "<td>(.) (U\\+[0-9A-F]{4})</td><td>(.) (U\\+[0-9A-F]{4})</td></tr>"));
    std::set<Row> tabled;
    for (const auto& match : row.globalMatch(QString::fromStdString(topic->Body))) {
        // Groups 4 and 6 hold the printed characters and are left out of the row; they are checked
        // against their code points below.
        const Row r{match.captured(1).toStdString(), match.captured(2).toStdString(), match.captured(3).toStdString(),
                    match.captured(5).toStdString(), match.captured(7).toStdString()};
        // The character a reader sees must be the one its code point names. For an empty match
        // value(0) gives 0, which fails the comparison instead of reading past the end.
        EXPECT_EQ("U+" + Hex(match.captured(4).toUcs4().value(0), 4), std::get<3>(r)) << match.captured(0).toStdString();
        EXPECT_EQ("U+" + Hex(match.captured(6).toUcs4().value(0), 4), std::get<4>(r)) << match.captured(0).toStdString();
        // The set would silently swallow a repeated row, so the result of the insertion is what
        // reveals it.
        EXPECT_TRUE(tabled.insert(r).second) << "twice: " << match.captured(0).toStdString();
    }
    // Equality works both ways: a character missing from the help fails as surely as one listed
    // without a difference.
    EXPECT_EQ(tabled, differing);
}

TEST_F(WindowTest, KeywordSearchStartsEmptyAndFindsTopicsByPartOfAKeyword)
{
    TMOJWClass& w = Open();
    w.SearchKeywordMItem->trigger();
    THelpWindow& help = HelpShown();
    EXPECT_TRUE(help.SearchEdit->text().isEmpty());
    EXPECT_EQ(help.focusWidget(), help.SearchEdit);
    // With nothing typed the list holds the full set of keywords, the measure for the filtered
    // list below.
    const QStringList all = help.ListedKeywords();
    EXPECT_GT(all.size(), 50);

    help.SearchEdit->insert(QStringLiteral("タイムスタンプ")); // as typed: QTest types ASCII only
    const QStringList found = help.ListedKeywords();
    ASSERT_FALSE(found.isEmpty());
    for (const QString& keyword : found)
        EXPECT_TRUE(keyword.contains(QStringLiteral("タイムスタンプ"))) << keyword.toStdString();
    // Strictly fewer, so a filter that lets everything through cannot pass.
    EXPECT_LT(found.size(), all.size());
    QTest::keyClick(help.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(TitleShown(), "オプション: ファイル全般");

    // Case does not matter; a keyword of several topics lists them all.
    help.StartSearch(QStringLiteral("xdg-OPEN"));
    // The keyword appears in the document's spelling, not in the mixed case of the search.
    EXPECT_EQ(help.ListedKeywords(), QStringList{QStringLiteral("xdg-open")});
    help.StartSearch(QStringLiteral("ビューア"));
    ASSERT_TRUE(help.ListedKeywords().contains(QStringLiteral("ビューア")));
    // The search matches parts of keywords, so longer ones may be listed too; the exact one is
    // looked up by its position before its topics are counted.
    help.KeywordList->setCurrentRow(static_cast<int>(help.ListedKeywords().indexOf(QStringLiteral("ビューア"))));
    EXPECT_GE(help.TopicList->count(), 3);
    help.StartSearch(QStringLiteral("存在しない言葉"));
    EXPECT_TRUE(help.ListedKeywords().isEmpty());
    // The topic list must be emptied along with the keywords, or topics of the earlier selection
    // would remain.
    EXPECT_EQ(help.TopicList->count(), 0);
}

TEST_F(WindowTest, F1OpensTheTopicOfTheFocusedControlOrTheWindow)
{
    TMOJWClass& w = Open({"a.txt"});
    w.ConvListBox->setFocus();
    QTest::keyClick(w.ConvListBox, Qt::Key_F1);
    EXPECT_EQ(HelpShown().CurrentTopic(), "2400");

    // The help window just opened may have taken the activation, so the main window has to be
    // active again before focus is set on the next control.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Enabled by hand because a disabled button cannot take the focus.
    w.ConvButton->setEnabled(true);
    w.ConvButton->setFocus();
    QTest::keyClick(w.ConvButton, Qt::Key_F1);
    EXPECT_EQ(HelpShown().CurrentTopic(), "2300");

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The bar is given a focus policy only so that it can receive the key. F1 then falls back to
    // the window's own topic.
    w.SpeedBar->setFocusPolicy(Qt::StrongFocus); // a control without a context of its own
    w.SpeedBar->setFocus();
    QTest::keyClick(w.SpeedBar, Qt::Key_F1);
    EXPECT_EQ(HelpShown().CurrentTopic(), "2100");
}

TEST_F(WindowTest, F1InAnOpenMenuOpensTheTopicOfTheMenuOrItsItem)
{
    TMOJWClass& w = Open();
    const std::pair<QMenu*, const char*> menus[] = {
        {w.FileMenu, "2200"}, {w.ViewMenu, "2210"}, {w.OptionMenu, "2220"}, {w.HelpMenu, "2230"}};
    for (const auto& [menu, topic] : menus) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // popup returns at once, unlike exec, so the keys can be sent from here.
        menu->popup(w.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_F1);
        EXPECT_EQ(HelpShown().CurrentTopic(), topic) << menu->title().toStdString();
        // F1 has to close the menu as well, since an open popup would keep grabbing input from the
        // help window.
        EXPECT_FALSE(menu->isVisible());
    }
    w.activateWindow();
    w.PopupSpeedMenu->popup(w.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.PopupSpeedMenu));
    QTest::keyClick(w.PopupSpeedMenu, Qt::Key_Down);
    // Makes sure an item is highlighted, so that F1 is tried on an item and not just on the bare
    // popup.
    ASSERT_NE(w.PopupSpeedMenu->activeAction(), nullptr);
    QTest::keyClick(w.PopupSpeedMenu, Qt::Key_F1);
    EXPECT_EQ(HelpShown().CurrentTopic(), "2250");
}

// The help file is the program's name with ".HLP": a document there is the one shown.
TEST_F(WindowTest, TheHelpDocumentIsLookedForUnderTheProgramsName)
{
    // Set before Open, because the window's help file is expected to follow from the program path.
    SetProgramPath(dir_ / "kanji");
    WriteFile(dir_ / "kanji.HLP", "<html><body><!-- topic 2100 | 別 --><h1>別の文書</h1>"
                                  "<!-- topic contents --><h1>別の目次</h1></body></html>");
    // A decoy beside the right file. If the name were fixed instead of taken from the program, the
    // title for 2100 would come from here.
    WriteFile(dir_ / "moj.HLP", "<html><body><!-- topic 2100 --><h1>違う</h1></body></html>");
    TMOJWClass& w = Open();
    EXPECT_EQ(w.HelpFile, dir_ / "kanji.HLP");
    ShowHelpContext(&w, 2100);
    EXPECT_EQ(TitleShown(), "別の文書");
    w.ContentsMItem->trigger();
    EXPECT_EQ(TitleShown(), "別の目次");
}

// A file of the help file's name that holds no topic (a WinHelp file left by an old install)
// gives way to the document compiled into the program.
TEST_F(WindowTest, AHelpFileWithoutTopicsGivesWayToTheCompiledInDocument)
{
    SetProgramPath(dir_ / "kanji");
    // The explicit length of 26 is needed because of the zero bytes: without it the string would
    // end after the first three characters.
    WriteFile(dir_ / "kanji.HLP", std::string("?_\x03\x00\x00\x00 an old WinHelp file", 26));
    TMOJWClass& w = Open();
    // The window still names the file on disk, so the change to the compiled-in document happens
    // when help is shown, and without a warning box.
    ASSERT_EQ(w.HelpFile, dir_ / "kanji.HLP");
    MessageScript boxes;
    ShowHelpContext(&w, 2530);
    EXPECT_EQ(HelpShown().CurrentTopic(), "2530");
    EXPECT_EQ(TitleShown(), "オプション: ビューア");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WindowTest, AContextTheDocumentLacksShowsTheContentsWithAWarning)
{
    TMOJWClass& w = Open();
    MessageScript boxes;
    ShowHelpContext(&w, 4711);
    EXPECT_EQ(HelpShown().CurrentTopic(), "contents");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, moj::ui::MsgKind::Warning);
}

// Compared as one value, so a mismatch reports the whole rectangle; the stream operator below
// makes that report readable.
struct Place {
    int Left, Top, Width, Height;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << p.Left << ", " << p.Top << ", " << p.Width << " x " << p.Height;
}

Place PlaceOf(const QWidget* widget)
{
    const QRect r = widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

TEST_F(WindowTest, TheAboutBoxShowsIconTitleVersionAndCopyright)
{
    TMOJWClass& w = Open();
    // Set on the last line of the check. It stays false if the dialog never opens or an assertion
    // leaves the check early, since such an assertion does not end the test itself.
    bool checked = false;
    CheckModal([&](QWidget* modal) {
        auto* about = dynamic_cast<TMOJWAbout*>(modal);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle().toStdString(), "MOJ について");
        EXPECT_EQ(about->size(), QSize(392, 210));
        EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "a fixed border";
        const QRect screen = about->screen()->geometry();
        // Half the space left over on each axis: on a screen of 800 x 600 the box would stand at
        // 204, 195.
        EXPECT_EQ(about->pos(), QPoint((screen.width() - 392) / 2, (screen.height() - 210) / 2)) << "centred on the screen";
        EXPECT_EQ(PlaceOf(about->Bevel), (Place{16, 16, 361, 129}));
        EXPECT_EQ(PlaceOf(about->AboutImage), (Place{32, 33, 32, 32}));
        EXPECT_EQ(PlaceOf(about->TitleLabel), (Place{88, 32, 258, 20}));
        EXPECT_EQ(PlaceOf(about->VersionLabel), (Place{88, 56, 78, 20}));
        EXPECT_EQ(PlaceOf(about->CopyrightLabel), (Place{88, 88, 265, 20}));
        EXPECT_EQ(PlaceOf(about->ReservedLabel), (Place{88, 112, 132, 20}));
        EXPECT_EQ(PlaceOf(about->OKButton), (Place{152, 160, 89, 33}));
        EXPECT_TRUE(about->OKButton->isDefault());
        EXPECT_EQ(about->OKButton->text().toStdString(), "OK");
        EXPECT_TRUE(about->TitleLabel->text().startsWith(QStringLiteral("MOJ")));
        // The version the program reports for --version ("MOJ 0.1\n").
        const std::string version = VersionText().substr(4, VersionText().size() - 5);
        // For "MOJ 0.1\n", 8 characters long, the part cut out starts at 4 and has 3 characters:
        // "0.1" without the newline.
        EXPECT_EQ(about->VersionLabel->text().toStdString(), "Version " + version);
        EXPECT_TRUE(about->CopyrightLabel->text().contains(QStringLiteral("MOJ")));
        // Every text fits its label.
        for (const QLabel* label : {about->TitleLabel, about->VersionLabel, about->CopyrightLabel, about->ReservedLabel})
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        const QImage icon = about->AboutImage->pixmap().toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(32, 32));
        // Both images are brought to the same pixel format first, since the trip through a pixmap
        // may have changed it and the comparison is meant for the picture alone.
        EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
                  QImage(QStringLiteral(":/app/moj_icon.xpm")).convertToFormat(QImage::Format_ARGB32));
        checked = true;
    });
    // Returns only when the box has been closed, so the check had to be set up beforehand.
    w.AboutMItem->trigger();
    EXPECT_TRUE(checked);
    EXPECT_EQ(w.findChildren<TMOJWAbout*>().size(), 0) << "the box is freed after use";
}

TEST_F(WindowTest, TheAboutBoxClosesWithOkOnEnterAndEsc)
{
    TMOJWClass& w = Open();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TMOJWAbout about(&w);
        // Fires once exec runs its event loop, when the dialog can take the key. A direct key
        // press here would come too early.
        QTimer::singleShot(0, &about, [&about, key] { QTest::keyClick(&about, key); });
        // A QDialog normally rejects on Esc; this box must report the same result for both keys.
        EXPECT_EQ(about.exec(), QDialog::Accepted) << key;
    }
}

TEST_F(WindowTest, DuringARunTheAboutBoxHasTheNormalCursorAndTheHourglassComesBack)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir_ / name, kSjisText);
    TMOJWClass& w = Open({"/E", "a.txt", "b.txt", "c.txt"});
    // Each flag starts at the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool busyBefore = false, busyOver = true, busyAfter = false;
    AtFirstEvents([&] {
        busyBefore = QApplication::overrideCursor() != nullptr;
        // Set up inside the run, just before the box opens, so that the cursor is read while the
        // box is on the screen.
        CheckModal([&](QWidget*) { busyOver = QApplication::overrideCursor() != nullptr; });
        w.AboutMItem->trigger();
        // The pointer is tested first because overrideCursor returns null when no override is set.
        busyAfter = QApplication::overrideCursor() != nullptr
            && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    w.ConvMItem->trigger();
    EXPECT_TRUE(busyBefore);
    EXPECT_FALSE(busyOver) << "the normal cursor over the box";
    EXPECT_TRUE(busyAfter) << "the hourglass again for the rest of the run";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt         Converted: Shift-JIS to EUC",
                                                "b.txt         Converted: Shift-JIS to EUC",
                                                "c.txt         Converted: Shift-JIS to EUC"}));
    // The run must take its hourglass off again; a cursor left behind by the about box would show
    // up here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
