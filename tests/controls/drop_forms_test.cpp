// The drop-target forms: the minimum outer size, and drops of both kinds sent to the form as
// Qt's drag events, with the names, the point and the client-area flag they report.

#include "controls/drop_forms.h"
#include "controls/mojlistbox.h"

#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(MinForm, KeepsTheOuterSizeFromGoingBelowTheMinimum)
{
    // The window must be on screen before sizes are compared, since the frame's share is known
    // only then. The checks therefore tell frameGeometry(), the outer size, from size(), the part
    // inside the frame.
    TMinForm form;
    form.resize(400, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Not set: the platform's own minimum, nothing of ours.
    form.resize(120, 100);
    EXPECT_FALSE(form.MinTrackSizeSet());
    EXPECT_EQ(form.size(), QSize(120, 100));

    form.SetMinTrackSize(QSize(288, 262));
    EXPECT_TRUE(form.MinTrackSizeSet());
    EXPECT_EQ(form.frameGeometry().size(), QSize(288, 262)); // grown at once
    // resize() sets the size inside the frame; the minimum is the outer size.
    const QSize frame = form.frameGeometry().size() - form.size();
    // Qt's own minimum applies inside the frame, so the form has to take the frame off the outer
    // minimum. With a frame 4 wide and 24 high, 288 x 262 would become 284 x 238.
    EXPECT_EQ(form.minimumSize(), QSize(288, 262) - frame);
    form.resize(100, 100);
    EXPECT_EQ(form.frameGeometry().size(), QSize(288, 262));
    // Width and height are limited separately: an outer 287 x 500 grows to 288 in width and keeps
    // its 500.
    form.resize(QSize(287, 500) - frame);
    EXPECT_EQ(form.frameGeometry().size(), QSize(288, 500));
    form.resize(QSize(500, 400) - frame);
    EXPECT_EQ(form.frameGeometry().size(), QSize(500, 400));
    // The minimum must not fix the size: the maximum stays at Qt's default, so the window can
    // still grow.
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Content wider than the outer minimum leaves inside the frame: the content wins, the
    // height stays the outer minimum's.
    form.SetMinClientWidth(300);
    form.resize(100, 100);
    EXPECT_EQ(form.size(), QSize(300, 262 - frame.height()));
    // A client width of 0 withdraws that demand, and the outer minimum decides the width again.
    form.SetMinClientWidth(0);
    form.resize(100, 100);
    EXPECT_EQ(form.frameGeometry().size(), QSize(288, 262));
}

// Gives the name that a file URI from this machine may carry as its host. The buffer starts zeroed
// and its last byte is held back, so even a cut-off name is terminated. On failure the result is
// empty, which makes the URI one without a host.
std::string UnixHostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

// Stores the list byte for byte instead of through setUrls, so that odd line ends, stray percent
// signs and escapes that are not UTF-8 reach the form unchanged.
std::unique_ptr<QMimeData> UriList(const std::string& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(list));
    return data;
}

// Returns a copy of the bytes, since the block itself is gone when the function ends. Tests can
// then damage the copy to make unsound blocks.
std::vector<std::uint8_t> BlockBytes(const Names& names)
{
    std::unique_ptr<TDropBlock> block = NewDropBlock({0, 0}, true);
    for (const std::string& name : names)
        block = AddToDropBlock(std::move(block), name);
    return block->Bytes();
}

// QByteArray copies the given bytes, so the vector need not outlive the returned data.
std::unique_ptr<QMimeData> Block(const std::vector<std::uint8_t>& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(DropBlockMimeType),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return data;
}

// What one call of the handler saw. The names are copied at that moment because a form that does
// not keep its dropped files empties the list after the handler.
struct Fired {
    std::int16_t x;
    std::int16_t y;
    bool inClient;
    Names names; // DroppedFiles while the handler runs
};

// A shown form with a menu bar, so that the client area does not start at the form's own top edge
// and the two kinds of coordinates differ. SetUp installs the recording handler last; tests may
// remove it and call Listen again.
class DropForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        form_.setCentralWidget(new QWidget);
        form_.resize(400, 300);
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
        Listen();
    }

    void Listen()
    {
        form_.OnDropFiles = [this](QObject* sender, std::int16_t x, std::int16_t y, bool inClient) {
            EXPECT_EQ(sender, &form_);
            fired_.push_back({x, y, inClient, form_.DroppedFiles()});
        };
    }

    // Enter, move and drop at pos; the handler must not run inside the drop event.
    bool Drop(const QMimeData& data, QPoint pos, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        // Follows Qt's order for a drag. The form decides on entering, and the move and the drop
        // must give the same answer as that first event.
        QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&form_, &enter);
        QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&form_, &move);
        EXPECT_EQ(move.isAccepted(), enter.isAccepted());
        QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, {});
        // The handler is expected later, from the event loop, so the count may not change while
        // the drop event is being sent. processEvents below then lets the posted call run.
        const std::size_t before = fired_.size();
        QCoreApplication::sendEvent(&form_, &drop);
        EXPECT_EQ(fired_.size(), before) << "fired before the drop was released";
        EXPECT_EQ(drop.isAccepted(), enter.isAccepted());
        if (drop.isAccepted()) {
            // Copy is reported even when the source offers a move as well; a source told "move"
            // could delete its files.
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        }
        QCoreApplication::processEvents();
        return enter.isAccepted();
    }

    // A posted drop that leaves a known name behind, so that a refused drop shows it kept.
    void Sentinel()
    {
        // Goes straight to handleDropBlock, without drag events. It needs a form that keeps its
        // dropped files, and it clears the record so that its own handler call is not counted for
        // the case that follows.
        std::unique_ptr<TDropBlock> block = AddToDropBlock(NewDropBlock({0, 0}, true), "/sentinel");
        form_.handleDropBlock(std::move(block));
        ASSERT_EQ(form_.DroppedFiles(), Names{"/sentinel"});
        fired_.clear();
    }

    // 20 pixels below the top of the client area, hence clear of the menu bar whatever its height.
    QPoint InClient() const { return {50, form_.clientRect().top() + 20}; }

    TDropForm form_;
    std::vector<Fired> fired_;
};

TEST_F(DropForm, NamesOfBothKinds)
{
    const std::string utf8Nihon = "\xe6\x97\xa5\xe6\x9c\xac";  // 日本
    const std::string sjisNichi = "\x93\xfa";                  // 日 in Shift-JIS
    const std::vector<std::uint8_t> twoNames = BlockBytes({"/a/" + sjisNichi + ".txt", "/b"});
    // The name has 65526 bytes with its slash, which fills the block to 65536; the extra 0 takes
    // it one byte over the limit.
    std::vector<std::uint8_t> overLong = BlockBytes({"/" + std::string(65525, 'n')});
    overLong.push_back(0);
    // The single 0 at the end closes the name "/a", and the one that closes the list is absent.
    // The next block has both, but its names start at 2, inside the 8-byte header.
    const std::vector<std::uint8_t> noTerminator = {0x08, 0, 0, 0, 0, 0, 1, 0, '/', 'a', 0};
    const std::vector<std::uint8_t> malformed = {0x02, 0, 0, 0, 0, 0, 1, 0, '/', 'a', 0, 0};

    struct Case {
        const char* name;
        // A function rather than finished data, so each case builds its own object when its turn
        // comes. The block cases refer to the vectors above, which outlive the loop.
        std::function<std::unique_ptr<QMimeData>()> data;
        Names names; // empty: the drag is refused
    };
    // A URI counts when it has the file scheme, an absolute path, and no host, localhost or this
    // machine's name. The query and fragment are cut off before the escapes are decoded, so
    // h%23.txt#top becomes h#.txt, and a percent sign without hex digits stays as it is. An
    // unusable entry is skipped and does not spoil the others.
    const Case cases[] = {
        {"three files in the order of the list",
            [] { return UriList("file:///home/u/a.txt\r\nfile:///home/u/b%20c.txt\r\nfile://localhost/home/u/d.txt\r\n"); },
            {"/home/u/a.txt", "/home/u/b c.txt", "/home/u/d.txt"}},
        {"percent-encoded UTF-8 and Shift-JIS bytes; comments and other URLs skipped",
            [] {
                // Escapes become plain bytes with no change of character set: %93%FA stays 93 FA.
                // Hex digits may be in either case.
                return UriList("# from a file manager\r\nhttp://example.com/x.txt\r\nfile:///tmp/%E6%97%A5%e6%9c%ac.txt\r\n"
                               "file://elsewhere.example/tmp/x.txt\r\nfile:///tmp/%93%FA.txt\r\nsmb://server/share/y.txt\r\n");
            },
            {"/tmp/" + utf8Nihon + ".txt", "/tmp/" + sjisNichi + ".txt"}},
        {"bare LF lines, a query, a fragment, a stray percent",
            [] { return UriList("file:///tmp/q.txt?x=1\nfile:///tmp/h%23.txt#top\nfile:///tmp/100%.txt\n"); },
            {"/tmp/q.txt", "/tmp/h#.txt", "/tmp/100%.txt"}},
        {"this host by name", [] { return UriList("file://" + UnixHostName() + "/tmp/h.txt\r\n"); }, {"/tmp/h.txt"}},
        {"a 0 byte names no file", [] { return UriList("file:///tmp/a%00b\r\nfile:///tmp/ok\r\n"); }, {"/tmp/ok"}},
        {"only non-file URLs", [] { return UriList("http://example.com/a\r\nfile:relative.txt\r\n"); }, {}},
        {"Qt's own URL list",
            [] {
                auto data = std::make_unique<QMimeData>();
                data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/日本 語.txt")), QUrl(QStringLiteral("https://qt.io/"))});
                return data;
            },
            {"/tmp/" + utf8Nihon + " \xe8\xaa\x9e.txt"}},
        {"drop block", [&] { return Block(twoNames); }, {"/a/" + sjisNichi + ".txt", "/b"}},
        {"malformed block", [&] { return Block(malformed); }, {}},
        {"block over 64 KB", [&] { return Block(overLong); }, {}},
        {"block without terminator", [&] { return Block(noTerminator); }, {}},
        {"broken block beside a uri-list: the list",
            [&] {
                // An unsound block does not refuse the drag while a usable list is there to fall
                // back on.
                std::unique_ptr<QMimeData> data = Block(noTerminator);
                data->setData(QStringLiteral("text/uri-list"), "file:///tmp/listed\r\n");
                return data;
            },
            {"/tmp/listed"}},
        {"sound block beside a uri-list: the block's bytes",
            [&] {
                // The two formats name different files here, so the result shows which one was
                // read: a sound block comes first.
                std::unique_ptr<QMimeData> data = Block(twoNames);
                data->setData(QStringLiteral("text/uri-list"), "file:///tmp/listed\r\n");
                return data;
            },
            {"/a/" + sjisNichi + ".txt", "/b"}},
    };
    for (const Case& c : cases) {
        // Puts a known name in the list before each case, so leftovers of the previous case cannot
        // pass for a result.
        Sentinel();
        const std::unique_ptr<QMimeData> data = c.data();
        const bool accepted = Drop(*data, InClient());
        EXPECT_EQ(accepted, !c.names.empty()) << c.name;
        // A refused drag must leave no trace: no handler call, and the list still as the sentinel
        // left it.
        if (c.names.empty()) {
            EXPECT_TRUE(fired_.empty()) << c.name;
            EXPECT_EQ(form_.DroppedFiles(), Names{"/sentinel"}) << c.name;
            continue;
        }
        // Stops the test unless there was exactly one call, since the next line reads the first
        // record.
        ASSERT_EQ(fired_.size(), 1u) << c.name;
        EXPECT_EQ(fired_[0].names, c.names) << c.name;
        EXPECT_EQ(form_.DroppedFiles(), c.names) << c.name;
    }
}

// A source whose data can no longer be read at the drop (an X selection refused then): the
// names the drag showed on entering are the drop's.
TEST_F(DropForm, DropWithoutReadableDataTakesTheNamesOfItsDrag)
{
    const QPoint pos = InClient();
    const auto entering = UriList("file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n");
    QDragEnterEvent enter(pos, Qt::CopyAction, entering.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&form_, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Carries no formats at all, so the names can only come from what the form remembered on
    // entering.
    QMimeData empty;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &empty, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&form_, &drop);
    QCoreApplication::processEvents();
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].names, (Names{"/tmp/a.txt", "/tmp/b.txt"}));

    // Used once: a later drop that reads nothing has nothing.
    QDropEvent again(QPointF(pos), Qt::CopyAction, &empty, Qt::LeftButton, {});
    // Sent without a new enter event. The count stays at 1, which shows that the remembered names
    // went with the first drop.
    QCoreApplication::sendEvent(&form_, &again);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired_.size(), 1u);
}

TEST_F(DropForm, MoveOnlyDragsAreRefused)
{
    const std::unique_ptr<QMimeData> data = UriList("file:///tmp/a.txt\r\n");
    // The data is sound and the point is in the client area, so the missing copy action is the
    // only ground for refusal.
    EXPECT_FALSE(Drop(*data, InClient(), Qt::MoveAction));
    EXPECT_TRUE(fired_.empty());
}

TEST_F(DropForm, DropPointAndClientArea)
{
    const int menuHeight = form_.menuBar()->height();
    ASSERT_GT(menuHeight, 0);
    ASSERT_EQ(form_.clientRect().top(), menuHeight);

    const std::unique_ptr<QMimeData> data = UriList("file:///tmp/a.txt\r\n");
    ASSERT_TRUE(Drop(*data, {50, menuHeight + 20}));
    // The menu bar takes drops too; only the reported point and flag differ. Points count from the
    // top of the client area, so with a bar 22 high this one gives y = 2 - 22 = -20.
    ASSERT_TRUE(Drop(*data, {60, 2})); // on the menu bar
    ASSERT_EQ(fired_.size(), 2u);
    EXPECT_EQ(fired_[0].x, 50);
    EXPECT_EQ(fired_[0].y, 20);
    EXPECT_TRUE(fired_[0].inClient);
    EXPECT_EQ(fired_[1].x, 60);
    EXPECT_EQ(fired_[1].y, 2 - menuHeight);
    EXPECT_FALSE(fired_[1].inClient);

    // A posted block reports its own point and flag: a second start's hand-off sends 0, 0,
    // non-client.
    form_.handleDropBlock(AddToDropBlock(NewDropBlock({0, 0}, true), "/handed/over"));
    form_.handleDropBlock(AddToDropBlock(NewDropBlock({10, -3}, false), "/dragged/out"));
    ASSERT_EQ(fired_.size(), 4u);
    // The block stores a non-client flag while the handler gets an in-client one, so the value
    // arrives reversed. The point is passed on as stored, with no menu height taken off: -3 stays
    // -3.
    EXPECT_EQ((std::tuple(fired_[2].x, fired_[2].y, fired_[2].inClient)), std::tuple(0, 0, false));
    EXPECT_EQ(fired_[2].names, Names{"/handed/over"});
    EXPECT_EQ((std::tuple(fired_[3].x, fired_[3].y, fired_[3].inClient)), std::tuple(10, -3, true));
}

TEST_F(DropForm, KeepDroppedFiles)
{
    // One data object serves the three drops below, so only the form's settings differ between
    // them.
    const std::unique_ptr<QMimeData> data = UriList("file:///tmp/a\r\nfile:///tmp/b\r\n");
    const Names ab = {"/tmp/a", "/tmp/b"};

    // Kept, without a handler: collected all the same.
    form_.OnDropFiles = nullptr;
    ASSERT_TRUE(Drop(*data, InClient()));
    EXPECT_EQ(form_.DroppedFiles(), ab);

    // Not kept, without a handler: the drop only empties the list.
    form_.SetKeepDroppedFiles(false);
    // The list still holds the two names from the kept drop, so finding it empty proves that this
    // drop cleared it.
    ASSERT_TRUE(Drop(*data, InClient()));
    EXPECT_TRUE(form_.DroppedFiles().empty());
    form_.handleDropBlock(AddToDropBlock(NewDropBlock({0, 0}, true), "/x"));
    EXPECT_TRUE(form_.DroppedFiles().empty());

    // Not kept, with a handler: the names are there for the handler only.
    Listen();
    ASSERT_TRUE(Drop(*data, InClient()));
    form_.handleDropBlock(AddToDropBlock(NewDropBlock({0, 0}, true), "/x"));
    // Both ways in, the drag events and the posted block, show the handler their names and leave
    // the list empty afterwards.
    ASSERT_EQ(fired_.size(), 2u);
    EXPECT_EQ(fired_[0].names, ab);
    EXPECT_EQ(fired_[1].names, Names{"/x"});
    EXPECT_TRUE(form_.DroppedFiles().empty());
}

} // namespace

namespace {

// The form's own lists drag files out, never back in; a drag from anywhere else may drop.
TEST(DropFormOwnDrag, FilesDraggedFromItsOwnListAreRefused)
{
    // The drag's source decides: the form itself and a widget inside it are refused, while a list
    // in another window is accepted. Qt gives no source object for a drag from another program,
    // hence the null case.
    TDropForm form;
    QWidget other;
    auto* ownList = new TMOJListBox(&form);
    auto* otherList = new TMOJListBox(&other);
    EXPECT_FALSE(form.AcceptsDragFrom(ownList));
    EXPECT_FALSE(form.AcceptsDragFrom(&form));
    EXPECT_TRUE(form.AcceptsDragFrom(otherList));
    EXPECT_TRUE(form.AcceptsDragFrom(nullptr)) << "another program's drag";
}

} // namespace
