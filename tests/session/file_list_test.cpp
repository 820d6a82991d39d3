/*
 * Tests TMOJFileList, which keeps the input files and the single output file of a conversion,
 * against a fake window and a settings record. Names go in through AddBatch or the list's own
 * calls, become full-path keys, and are then checked against the name set and the output file. The
 * fake window writes the calls it receives into one shared log, so a test can compare both what
 * was called and in which order. Message boxes are read back through a MessageScript, which a test
 * creates before the calls whose boxes it wants to see. Tables of rows cover the variants of one
 * rule, with a new window and list for each row that needs them.
 */
#include "session/file_list.h"

#include "platform/fs/file_system.h"
#include "support/message_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;

namespace {

// Says that so many files were not added because they were already selected. The count goes
// directly in front, so two refused names give "2" followed by this text.
const std::string kNotAdded = " 個のファイルは、すでに選択されていたため追加されませんでした。";
// This text and the three below follow a path, with the carriage return between path and sentence.
// This one says the file is already the output and cannot be an input; the next says the reverse.
// The last two reject an output name for holding a wildcard or for lacking a file name.
const std::string kOutputNotInput = "\rこのファイルは、すでに出力先として指定されているため、入力元には指定できません。";
const std::string kInputNotOutput = "\rこのファイルは、すでに入力元として指定されているため、出力先には指定できません。";
const std::string kWildcard = "\r出力先の指定にワイルドカードを含めることはできません。";
const std::string kNoFileName = "\r出力先の指定にファイル名が含まれていません。";

// A batch from the file dialog or a drop as the window adds it: the batch, then the report of
// the files that were listed already.
TAddedFiles AddBatch(TMOJFileList& list, const std::vector<std::string>& names)
{
    const TAddedFiles added = list.AddInputBatch(names);
    // AddInputBatch shows no count box of its own, so the report is a second call. The guard keeps
    // a batch of entirely new names from raising a box that says 0.
    if (added.NotAdded() > 0)
        list.ReportNotAdded(added.NotAdded());
    return added;
}

// Calls on the window side, in the order made.
using Log = std::vector<std::string>;

// Stands in for one list box. It stores the entry pointers without owning them: Clear drops the
// rows and deletes no TMOJFile. Clear and SetTopIndex are logged under the list's name, while Add
// is not, so tests check added rows by content.
class FakeItems : public TFileListItems {
public:
    FakeItems(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    int Count() const override { return static_cast<int>(rows.size()); }
    // An index outside the rows makes at() throw std::out_of_range, so a wrong index fails the
    // test instead of reading past the vector.
    TMOJFile* Object(int index) const override { return rows.at(index).second; }
    void Add(const std::string& text, TMOJFile* entry) override { rows.emplace_back(text, entry); }
    void Clear() override
    {
        rows.clear();
        top = 0;
        log_.push_back(name_ + " cleared");
    }
    int TopIndex() const override { return top; }
    void SetTopIndex(int index) override
    {
        top = index;
        log_.push_back(name_ + " top " + std::to_string(index));
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& row : rows)
            texts.push_back(row.first);
        return texts;
    }

    // Public so that tests can inspect the rows and place the scroll position themselves. Writing
    // top directly leaves no log entry, unlike SetTopIndex.
    std::vector<std::pair<std::string, TMOJFile*>> rows;
    int top = 0;

private:
    std::string name_;
    Log& log_;
};

// Plays the main window for the list. Queries are answered from plain flags that a test sets
// beforehand and are not logged; commands only append to the log and change no flag, so moving the
// focus leaves convButtonFocused as it was.
class FakeWindow : public TFileListWindow {
public:
    TFileListItems& InputItems() override { return input; }
    TFileListItems& OutputItems() override { return output; }
    void SetCommandEnabled(TListCommand command, bool enabled) override
    {
        // Indexed by the numeric value of TListCommand, so the order here must follow that enum. A
        // command added there needs a name here, or the lookup runs past the array.
        static const char* const names[] = {"ConvMItem", "ClearMItem", "ConvButton"};
        log.push_back(std::string(names[static_cast<int>(command)]) + (enabled ? " on" : " off"));
    }
    bool ConvButtonFocused() override { return convButtonFocused; }
    bool ConvListBoxFocused() override { return convListBoxFocused; }
    bool ApplicationActive() override { return active; }
    void FocusConvListBox() override { log.push_back("focus ConvListBox"); }
    void ClearStatusText() override { log.push_back("status cleared"); }
    void SetOverwriteMode() override { log.push_back("overwrite mode"); }
    void SetListCompleted(bool completed) override { log.push_back(completed ? "completed" : "not completed"); }

    // Both item lists below hold a reference to this one log, which puts their entries and the
    // window's in a single sequence. That is how a test can tell that the status text was cleared
    // before the input rows.
    Log log;
    FakeItems input{"input", log};
    FakeItems output{"output", log};
    bool convButtonFocused = false;
    bool convListBoxFocused = false;
    bool active = true;
};

// What a successful change of the input list logs. The completed mark is taken back first, then
// the two menu items and the button are enabled. Tests compare the whole vector, so an extra or
// reordered call fails them.
const Log kCommandsOn = {"not completed", "ConvMItem on", "ClearMItem on", "ConvButton on"};

// Each test has a settings record of its own, at its start values.
class FreshSettings : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test, but a test that loops over rows keeps this
    // one record for all of them. Rows that change it must therefore assign a fresh TConvSettings
    // first.
    TConvSettings settings;
};

class FileListTest : public FreshSettings {
protected:
    // Gives the full paths in list order, read from the entries behind the rows. FakeItems::Texts
    // gives the short names shown to the user instead.
    std::vector<std::string> InputPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& row : window.input.rows)
            paths.push_back(row.second->Path);
        return paths;
    }

    // Declared before the list, which is built on it. Members are destroyed in reverse order, so
    // the window still exists while the list is torn down.
    FakeWindow window;
    TMOJFileList list{window, settings};
};

TEST(NameHashTest, SixteenBitHashOverUnsignedBytes)
{
    struct Row {
        const char* name;
        std::string key;
        int bucket;
    };
    // The expected values fit h = h * 31 + byte, kept to 16 bits and then taken modulo 1001. For
    // "abc" that is 97 * 961 + 98 * 31 + 99 = 96354, less 65536 gives 30818, and 30818 modulo 1001
    // is 788.
    const Row rows[] = {
        {"empty", "", 0},
        {"one byte", "a", 97},
        {"wraps past 16 bits", "abc", 788}, // 96354 before the wrap; 32-bit arithmetic gives 258
        {"high byte counts unsigned", "\xFF", 255}, // a signed byte would give 470
        {"long UTF-8 path", "/home/user/文書/報告書.txt", 453},
        {"Shift-JIS bytes", "/tmp/\x82\xA0\x82\xA2.txt", 48},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TMOJFileList::NameHash(r.key), r.bucket) << r.name;
}

TEST_F(FileListTest, PathsSharingABucketAreAllFoundLaterFirst)
{
    // All three fall into bucket 889.
    const std::string first = "/data/f7.txt", second = "/data/f80.txt", absent = "/data/f1498.txt";
    // The three asserts guard the setup. If the hash changed, the names would no longer collide
    // and the chain checks below would prove nothing.
    ASSERT_EQ(TMOJFileList::NameHash(first), 889);
    ASSERT_EQ(TMOJFileList::NameHash(second), 889);
    ASSERT_EQ(TMOJFileList::NameHash(absent), 889);

    AddBatch(list, {first, second});
    TMOJFile* const earlier = list.FindEntry(first);
    TMOJFile* const later = list.FindEntry(second);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(earlier->Path, first);
    EXPECT_EQ(later->Path, second);
    // A new entry goes to the head of its chain and points to the one that was there, so the first
    // name added ends up last with a null link.
    EXPECT_EQ(later->NextInBucket, earlier);
    EXPECT_EQ(earlier->NextInBucket, nullptr);
    // The absent name shares the bucket, so the lookup has to compare whole paths along the chain
    // and reach its end before giving null. The next two checks differ from a listed path by one
    // character at the end.
    EXPECT_EQ(list.FindEntry(absent), nullptr);
    EXPECT_EQ(list.FindEntry("/data/f7.tx"), nullptr);
    EXPECT_EQ(list.FindEntry("/data/f7.txt/"), nullptr);
}

// However many names come in, a name's chain stays short, so adding stays linear; the
// later-first order of a chain holds after the set has grown.
TEST_F(FileListTest, NameSetGrowsWithTheList)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back("/data/file" + std::to_string(i) + ".txt");
    AddBatch(list, names);
    ASSERT_EQ(window.input.Count(), 20000);
    long long links = 0;
    for (const std::string& name : names) {
        const TMOJFile* entry = list.FindEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        // ASSERT stops at the first bad name, where EXPECT could print thousands of failures from
        // this loop.
        ASSERT_EQ(entry->Path, name);
        // Entries behind this one in its chain: all added before it.
        for (const TMOJFile* next = entry->NextInBucket; next != nullptr; next = next->NextInBucket) {
            ++links;
            // The prefix "/data/file" is 10 characters long, so substr(10) starts at the number
            // and stoi stops at the dot: "/data/file42.txt" gives 42. Names were added in rising
            // order, so each later link must carry a smaller number.
            ASSERT_LT(std::stoi(next->Path.substr(10)), std::stoi(entry->Path.substr(10)));
        }
    }
    // A chain of length k adds k(k-1)/2 links; 1001 fixed buckets would give about 200 000.
    EXPECT_LT(links, 2 * 20000) << "the chains are long";
    // Clearing must also work on a set that has grown, and leave it usable: the old name is gone
    // and can then be added again.
    list.ClearInputList();
    EXPECT_EQ(list.FindEntry(names.front()), nullptr);
    AddBatch(list, {names.front()});
    EXPECT_NE(list.FindEntry(names.front()), nullptr);
}

TEST_F(FileListTest, NewEntryHoldsTheFullPathAndWholeName)
{
    // Nothing is looked up on disk: a missing file is listed and left to the run.
    AddBatch(list, {"/no/such/dir/../Ein-sehr-langer-Name.txt"});
    ASSERT_EQ(window.input.Count(), 1);
    const TMOJFile& entry = *window.input.Object(0);
    EXPECT_EQ(entry.Path, "/no/such/Ein-sehr-langer-Name.txt");
    EXPECT_EQ(entry.FileName, "Ein-sehr-langer-Name.txt");
    EXPECT_EQ(window.input.rows[0].first, "Ein-sehr-langer-Name.txt");
    EXPECT_EQ(entry.State, fsWaiting);
    EXPECT_EQ(entry.Conversion, 0);
    EXPECT_EQ(entry.Icon, UnknownFileImage);
    // The row and the name set refer to the same object, not to two equal copies, so a change of
    // state made through one is seen through the other.
    EXPECT_EQ(list.FindEntry(entry.Path), &entry);
}

TEST_F(FreshSettings, KeyIsTheFullPathAsSpelled)
{
    enum class Key { Same, Different };
    struct Row {
        const char* name;
        std::string first, second;
        Key key;
    };
    const std::string cwd = moj::fs::CurrentDir();
    // Both spellings of a row go into one batch. Same means the second is turned away as a
    // duplicate and counted; Different means both are listed and no box appears.
    const Row rows[] = {
        {"letter case is kept", "/d/Read.me", "/d/read.me", Key::Different},
        {"a trailing dot is kept", "/d/a.txt.", "/d/a.txt", Key::Different},
        {"two trailing dots", "/d/a.txt..", "/d/a.txt.", Key::Different},
        {"dot and dot-dot resolved", "/d/x/../a.txt", "/d/./a.txt", Key::Same},
        {"repeated slashes folded", "//d///a.txt", "/d/a.txt", Key::Same},
        {"relative to the current directory", "rel.txt", cwd + "/rel.txt", Key::Same},
    };
    for (const Row& r : rows) {
        FakeWindow window;
        TMOJFileList list{window, settings};
        MessageScript boxes;
        const TAddedFiles added = AddBatch(list, {r.first, r.second});
        if (r.key == Key::Same) {
            EXPECT_EQ(added.Added, 1) << r.name;
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"1" + kNotAdded}) << r.name;
        } else {
            EXPECT_EQ(added.Added, 2) << r.name;
            EXPECT_TRUE(boxes.Boxes().empty()) << r.name;
            EXPECT_NE(list.FindEntry(r.first), list.FindEntry(r.second)) << r.name;
        }
        // FindEntry is given a key here, not a name as typed, so the second spelling goes through
        // FullPath first. For a Same row this finds the entry that the first spelling created.
        EXPECT_NE(list.FindEntry(moj::fs::FullPath(r.second)), nullptr) << r.name;
    }
}

// Keys follow a symbolic link before "..", as the kernel does, for inputs and for the output:
// lnk/../notes.txt is the notes.txt beside the link's target, not the one beside the link.
TEST_F(FreshSettings, KeyResolvesDotDotAfterALinkAsTheKernelDoes)
{
    moj::test::TempDir temp;
    char real[PATH_MAX];
    // The temporary directory may itself be reached through a link. The expected keys are built on
    // its real path, otherwise the comparisons below could fail for a reason unrelated to the
    // test.
    ASSERT_NE(::realpath(temp.Path().c_str(), real), nullptr);
    const std::string dir = std::string(real) + "/";
    ASSERT_EQ(::mkdir((dir + "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "a/b").c_str(), 0700), 0);
    // The link target is relative to the directory holding the link, so lnk leads to a/b and
    // lnk/.. is a. Folding the text alone would drop "lnk/.." and arrive at the outer notes.txt,
    // which exists too, so a mix-up shows in the key and not as a missing file.
    ASSERT_EQ(::symlink("a/b", (dir + "lnk").c_str()), 0);
    moj::test::WriteFile(dir + "a/notes.txt", "beside the target");
    moj::test::WriteFile(dir + "notes.txt", "beside the link");

    FakeWindow window;
    TMOJFileList list{window, settings};
    MessageScript boxes;
    AddBatch(list, {dir + "lnk/../notes.txt", dir + "a/notes.txt"});
    ASSERT_EQ(window.input.rows.size(), 1u) << "the same file twice";
    EXPECT_EQ(window.input.rows[0].second->Path, dir + "a/notes.txt");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"1" + kNotAdded});

    // out.txt does not exist yet, so the key has to be worked out from its directory. Dialog and
    // command line must come to the same result.
    EXPECT_EQ(list.ValidateDialogOutput(dir + "lnk/../out.txt"), dir + "a/out.txt");
    EXPECT_EQ(list.ValidateCmdLineOutput(dir + "lnk/../out.txt"), dir + "a/out.txt");
    EXPECT_EQ(list.ValidateDialogOutput(dir + "lnk/../notes.txt"), std::nullopt) << "it is an input";
}

TEST_F(FileListTest, DuplicatesAreCountedInOneInformationBox)
{
    MessageScript boxes;
    const TAddedFiles added = AddBatch(list, {"/d/a", "/d/b", "/d/a", "/d/c", "/d/./b"});
    // Five names are offered and three are new. The second "/d/a" and "/d/./b", which becomes
    // "/d/b", are the two left over, and NotAdded gives that difference.
    EXPECT_EQ(added.Offered, 5);
    EXPECT_EQ(added.Added, 3);
    EXPECT_EQ(window.input.Texts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(InputPaths(), (std::vector<std::string>{"/d/a", "/d/b", "/d/c"}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Information);
    EXPECT_EQ(boxes.Boxes()[0].Buttons, MsgButtons::Ok);
    EXPECT_EQ(boxes.Boxes()[0].Text, "2" + kNotAdded);
    EXPECT_EQ(window.log, kCommandsOn);

    // Nothing new: the box again, but the commands and the scroll position are left alone.
    window.log.clear();
    AddBatch(list, {"/d/c"});
    EXPECT_EQ(boxes.Texts().back(), "1" + kNotAdded);
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(window.input.Count(), 3);
}

TEST_F(FileListTest, BatchWithoutReportLeavesTheBoxToTheCaller)
{
    AddBatch(list, {"/d/a"});
    MessageScript boxes;
    // Calls the list directly and not through AddBatch, so the count comes back in the result and
    // showing it is up to the caller.
    const TAddedFiles added = list.AddInputBatch({"/d/a", "/d/b"});
    EXPECT_EQ(added.Before, 1);
    EXPECT_EQ(added.Added, 1);
    EXPECT_EQ(added.NotAdded(), 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FileListTest, ScrollsToTheFirstNewItemOnlyWhenItIsNotOnTop)
{
    AddBatch(list, {"/d/1", "/d/2", "/d/3"});
    EXPECT_EQ(window.log, kCommandsOn); // the list was empty: item 0 already is the top

    window.log.clear();
    AddBatch(list, {"/d/4", "/d/5"});
    Log expected = kCommandsOn;
    // Three items were listed before, so the first new one has index 3 while the top is still 0.
    // The scroll comes after the commands are enabled.
    expected.push_back("input top 3");
    EXPECT_EQ(window.log, expected);

    window.log.clear();
    // Five items are listed, so the next one gets index 5. With the top already there, no scroll
    // call is expected.
    window.input.top = 5;
    AddBatch(list, {"/d/6"});
    EXPECT_EQ(window.log, kCommandsOn);
}

TEST_F(FileListTest, OutputFileIsRefusedAsInputAndCountedAgain)
{
    settings.OutputToFile = true;
    list.ReplaceOutputEntry("/d/out.txt");
    MessageScript boxes;
    AddBatch(list, {"/d/in.txt", "/d/x/../out.txt"});
    EXPECT_EQ(InputPaths(), std::vector<std::string>{"/d/in.txt"});
    EXPECT_EQ(list.FindEntry("/d/out.txt"), nullptr);
    // The warning about the output file comes while the batch is being added, the count after it.
    // The refused name is part of that count, so one file leads to two boxes.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(boxes.Boxes()[0].Text, "/d/out.txt" + kOutputNotInput);
    EXPECT_EQ(boxes.Boxes()[1].Kind, MsgKind::Information);
    EXPECT_EQ(boxes.Boxes()[1].Text, "1" + kNotAdded);

    // In overwrite mode the old output name no longer stands in the way.
    settings.OutputToFile = false;
    // The output entry is still there; only the setting has changed. The check for a clash with it
    // depends on OutputToFile.
    AddBatch(list, {"/d/out.txt"});
    EXPECT_NE(list.FindEntry("/d/out.txt"), nullptr);
}

// A key handed in as it is meets the same name set and the same output check as a spelling
// that FullPath turns into it.
TEST_F(FileListTest, KeyAddedAsItIsMeetsTheSameChecks)
{
    settings.OutputToFile = true;
    list.ReplaceOutputEntry("/d/out.txt");
    MessageScript boxes;
    AddBatch(list, {"/d/x/../in.txt"});
    // AddInputKey shows no count box: this duplicate passes in silence, and the output file on the
    // next line gets its warning alone. The one count box expected below comes from the final
    // batch.
    list.AddInputKey("/d/in.txt");
    list.AddInputKey("/d/out.txt");
    list.AddInputKey("/d/other.txt");
    AddBatch(list, {"/d/./other.txt"});
    EXPECT_EQ(InputPaths(), (std::vector<std::string>{"/d/in.txt", "/d/other.txt"}));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "/d/out.txt" + kOutputNotInput);
    EXPECT_EQ(boxes.Boxes()[1].Text, "1" + kNotAdded);
}

TEST_F(FileListTest, InputIsRefusedAsOutputFromTheDialog)
{
    AddBatch(list, {"/d/in.txt"});
    MessageScript boxes;
    EXPECT_EQ(list.ValidateDialogOutput("/d/./in.txt"), std::nullopt);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(boxes.Boxes()[0].Text, "/d/in.txt" + kInputNotOutput);
    // Validation only answers with a key or nullopt. It puts nothing into the output list, and a
    // refusal from the dialog does not set the command line error.
    EXPECT_EQ(window.output.Count(), 0);
    EXPECT_FALSE(settings.CmdLineError);

    EXPECT_EQ(list.ValidateDialogOutput("/d/x/../other.txt"), "/d/other.txt");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Another name of a listed file, a hard or a symbolic link, is that file: it is refused as the
// output file wherever a name of it would be, and the output file under another name is
// refused as an input.
TEST_F(FreshSettings, AnotherNameOfTheSameFileIsTheSameFile)
{
    enum class Where { Dialog, CommandLine, InputWhileOutputSet };
    struct Row {
        const char* name;
        Where where;
        // link and symlink have the same signature, so a row can carry the call that makes its
        // second name.
        int (*link)(const char* target, const char* name);
    };
    const Row rows[] = {
        {"dialog, hard link", Where::Dialog, ::link},
        {"dialog, symbolic link", Where::Dialog, ::symlink},
        {"command line, hard link", Where::CommandLine, ::link},
        {"command line, symbolic link", Where::CommandLine, ::symlink},
        {"input, hard link to the output", Where::InputWhileOutputSet, ::link},
        {"input, symbolic link to the output", Where::InputWhileOutputSet, ::symlink},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const std::string file = dir / "file.txt";
        const std::string alias = dir / "alias.txt";
        WriteFile(file, "text");
        ASSERT_EQ(r.link(file.c_str(), alias.c_str()), 0);
        // An existing file that shares nothing with the listed one. It must be accepted, which
        // shows that names are refused for being the same file and not merely for existing.
        WriteFile(dir / "other.txt", "text");

        // The rows share the fixture's settings, and earlier ones leave CmdLineError or
        // OutputToFile set.
        settings = TConvSettings{};
        FakeWindow window;
        TMOJFileList list{window, settings};
        MessageScript boxes;
        std::vector<std::string> expectedBoxes;
        switch (r.where) {
        case Where::Dialog:
            AddBatch(list, {file});
            EXPECT_EQ(list.ValidateDialogOutput(alias), std::nullopt);
            EXPECT_EQ(list.ValidateDialogOutput(dir / "other.txt"), dir / "other.txt");
            // The box names the path that was asked for, here the alias, and not the listed name
            // it clashes with.
            expectedBoxes = {alias + kInputNotOutput};
            break;
        case Where::CommandLine:
            AddBatch(list, {file});
            EXPECT_EQ(list.ValidateCmdLineOutput(alias), std::nullopt);
            EXPECT_TRUE(settings.CmdLineError);
            expectedBoxes = {alias + kInputNotOutput};
            break;
        case Where::InputWhileOutputSet:
            settings.OutputToFile = true;
            list.ReplaceOutputEntry(file);
            AddBatch(list, {alias, dir / "other.txt"});
            EXPECT_EQ(window.input.Count(), 1);
            EXPECT_EQ(list.FindEntry(alias), nullptr);
            expectedBoxes = {alias + kOutputNotInput, "1" + kNotAdded};
            break;
        }
        std::vector<std::string> texts;
        for (const auto& box : boxes.Boxes())
            texts.push_back(box.Text);
        EXPECT_EQ(texts, expectedBoxes);
        EXPECT_EQ(window.output.Count(), r.where == Where::InputWhileOutputSet ? 1 : 0);
    }
}

TEST_F(FreshSettings, UpdateListCommandsMovesTheFocusOffADisabledButton)
{
    struct Row {
        const char* name;
        bool enabled, buttonFocused, active;
        Log log;
    };
    const Log offKeepFocus = {"not completed", "ConvMItem off", "ClearMItem off", "ConvButton off"};
    // The focus moves away while the button is still enabled, so this entry must stand before
    // "ConvButton off". It moves only when the commands are being disabled, the button has the
    // focus and the application is active; the rows below drop one condition at a time.
    const Log offMoveFocus = {"not completed", "ConvMItem off", "ClearMItem off", "focus ConvListBox", "ConvButton off"};
    const Row rows[] = {
        {"enable with the focus on the button", true, true, true, kCommandsOn},
        {"disable, focus elsewhere", false, false, true, offKeepFocus},
        {"disable, focus on the button", false, true, true, offMoveFocus},
        {"disable, focus on the button of an inactive program", false, true, false, offKeepFocus},
    };
    for (const Row& r : rows) {
        FakeWindow window;
        window.convButtonFocused = r.buttonFocused;
        window.active = r.active;
        TMOJFileList list{window, settings};
        list.UpdateListCommands(r.enabled);
        EXPECT_EQ(window.log, r.log) << r.name;
    }
}

TEST_F(FileListTest, ClearDisablesCommandsAndFreesTheNameSet)
{
    AddBatch(list, {"/d/a", "/d/b"});
    window.log.clear();
    window.convListBoxFocused = true;
    list.ClearInputList();
    // The commands go off before the rows are removed. The status text is cleared only because the
    // list box has the focus; the last part of this test repeats the call without it.
    EXPECT_EQ(window.log, (Log{"not completed", "ConvMItem off", "ClearMItem off", "ConvButton off", "status cleared",
                              "input cleared"}));
    EXPECT_EQ(window.input.Count(), 0);
    EXPECT_EQ(list.FindEntry("/d/a"), nullptr);
    EXPECT_EQ(list.FindEntry("/d/b"), nullptr);

    // A former input may now be the output file, and be listed again.
    MessageScript boxes;
    EXPECT_EQ(list.ValidateDialogOutput("/d/a"), "/d/a");
    AddBatch(list, {"/d/b"});
    EXPECT_EQ(InputPaths(), std::vector<std::string>{"/d/b"});
    EXPECT_TRUE(boxes.Boxes().empty());

    // The status text is left alone when another control has the focus.
    window.log.clear();
    window.convListBoxFocused = false;
    list.ClearInputList();
    EXPECT_EQ(window.log, (Log{"not completed", "ConvMItem off", "ClearMItem off", "ConvButton off", "input cleared"}));
}

TEST_F(FileListTest, SameOutputPathGivesAFreshUnwrittenEntry)
{
    list.ReplaceOutputEntry("/d/out/Sammel-Ausgabe.txt");
    TMOJFile* const first = list.OutputEntry();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Conversion, kNoOutputCode);
    // As after a run that wrote into it.
    first->State = fsConverted;
    first->Conversion = ocEUC;
    first->Icon = EUCFileImage;

    // The argument is the Path of the very entry being replaced, so it must be read before that
    // entry goes away. The test does not touch first after this call.
    list.ReplaceOutputEntry(first->Path);
    const TMOJFile* const second = list.OutputEntry();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Path, "/d/out/Sammel-Ausgabe.txt");
    EXPECT_EQ(second->FileName, "Sammel-Ausgabe.txt");
    // State, Conversion and Icon were all changed above, so start values here show that nothing
    // carries over from the old entry although the path is the same.
    EXPECT_EQ(second->State, fsWaiting);
    EXPECT_EQ(second->Conversion, kNoOutputCode);
    EXPECT_EQ(second->Icon, UnknownFileImage);
    EXPECT_EQ(settings.OutputFileName, "/d/out/Sammel-Ausgabe.txt");
    ASSERT_EQ(window.output.Count(), 1);
    EXPECT_EQ(window.output.rows[0].first, "Sammel-Ausgabe.txt");
    EXPECT_EQ(window.output.Object(0), second);
    // The output entry is never in the name set.
    EXPECT_EQ(list.FindEntry(second->Path), nullptr);

    list.FreeOutputEntries();
    EXPECT_EQ(list.OutputEntry(), nullptr);
}

TEST_F(FreshSettings, CommandLineOutputChecksInOrder)
{
    enum class Outcome { Accepted, Refused };
    struct Row {
        const char* name;
        std::string typed;
        Outcome outcome;
        // Checked only for refused rows; accepted ones carry a value merely to fill the field.
        MsgKind kind;
        std::string text; // the box, or the accepted key
    };
    const std::string cwd = moj::fs::CurrentDir();
    const Row rows[] = {
        {"star", "/d/*.txt", Outcome::Refused, MsgKind::Warning, "/d/*.txt" + kWildcard},
        {"question mark", "out?.txt", Outcome::Refused, MsgKind::Warning, "out?.txt" + kWildcard},
        {"wildcard before no file name", "/d/x*/", Outcome::Refused, MsgKind::Warning, "/d/x*/" + kWildcard},
        {"wildcard before already input", "/d/odd*name", Outcome::Refused, MsgKind::Warning, "/d/odd*name" + kWildcard},
        {"trailing slash", "/d/sub/", Outcome::Refused, MsgKind::Error, "/d/sub/" + kNoFileName},
        {"dot-dot", "/d/sub/..", Outcome::Refused, MsgKind::Error, "/d/sub/.." + kNoFileName},
        {"empty", "", Outcome::Refused, MsgKind::Error, kNoFileName},
        {"no file name before already input", "/d/dir/", Outcome::Refused, MsgKind::Error, "/d/dir/" + kNoFileName},
        {"already input, told by its full path", "/d/x/../in.txt", Outcome::Refused, MsgKind::Warning,
            "/d/in.txt" + kInputNotOutput},
        {"absolute", "/d//new.txt", Outcome::Accepted, MsgKind::Warning, "/d/new.txt"},
        {"relative", "new.txt", Outcome::Accepted, MsgKind::Warning, cwd + "/new.txt"},
    };
    for (const bool outputToFile : {false, true}) {
        for (const Row& r : rows) {
            const std::string where = std::string(r.name) + (outputToFile ? ", output-to-file" : ", overwrite");
            settings = TConvSettings{};
            settings.OutputToFile = outputToFile;
            FakeWindow window;
            TMOJFileList list{window, settings};
            // Lists the names that the "already input" rows clash with. The log is emptied
            // afterwards, since adding them enables the commands and would hide what the
            // validation itself calls.
            AddBatch(list, {"/d/in.txt", "/d/odd*name", "/d/dir/"});
            window.log.clear();
            MessageScript boxes;
            const std::optional<std::string> key = list.ValidateCmdLineOutput(r.typed);
            if (r.outcome == Outcome::Accepted) {
                EXPECT_EQ(key, r.text) << where;
                EXPECT_TRUE(boxes.Boxes().empty()) << where;
                EXPECT_FALSE(settings.CmdLineError) << where;
                EXPECT_TRUE(window.log.empty()) << where;
                continue;
            }
            EXPECT_EQ(key, std::nullopt) << where;
            ASSERT_EQ(boxes.Boxes().size(), 1u) << where;
            EXPECT_EQ(boxes.Boxes()[0].Kind, r.kind) << where;
            EXPECT_EQ(boxes.Boxes()[0].Buttons, MsgButtons::Ok) << where;
            EXPECT_EQ(boxes.Boxes()[0].Text, r.text) << where;
            EXPECT_TRUE(settings.CmdLineError) << where;
            // A refused name switches the window to overwrite mode if output to a file was set. In
            // overwrite mode there is nothing to switch, so no call is expected; the error flag is
            // set in both modes.
            EXPECT_EQ(window.log, outputToFile ? Log{"overwrite mode"} : Log{}) << where;
        }
    }
}

} // namespace
