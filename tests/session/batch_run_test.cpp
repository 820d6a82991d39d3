// The batch run over real files, with a window that records every call in order: what each
// entry ends as, what is on disk, and how the window is locked, redrawn and unlocked.

#include "session/batch_run.h"

#include "platform/exceptions.h"
#include "platform/fs/fault_seam.h"
#include "support/message_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;
using moj::fs::FaultRule;
using moj::fs::Op;
using moj::fs::ScopedFaults;
using moj::ui::MsgAnswer;
using moj::ui::MsgButtons;
using moj::ui::MsgKind;

namespace {

const std::string kReconvert = "変換し直しますか ?";
const std::string kOtherOutputCode =
    "同じファイルに、前回出力した漢字コードと違う漢字コードを出力しようとしています。変換をキャンセルします。";

// "日本語のテキスト" CR LF in the three codes; JIS with the default escapes ESC $ B and ESC ( J.
const std::string kSjisLine = Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A");
const std::string kEucLine = Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A");
const std::string kJisLine = Hex("1B 24 42 46 7C 4B 5C 38 6C 24 4E 25 46 25 2D 25 39 25 48 1B 28 4A 0D 0A");


const std::string kSjisText = Repeat(kSjisLine, 200);
const std::string kEucText = Repeat(kEucLine, 200);
const std::string kJisText = Repeat(kJisLine, 200);
const std::string kBinary = Hex("00 01 02 03 93 FA");

using Log = std::vector<std::string>;

Log Concat(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FakeItems : public TFileListItems {
public:
    int Count() const override { return static_cast<int>(rows.size()); }
    TMOJFile* Object(int index) const override { return rows.at(index).second; }
    void Add(const std::string& text, TMOJFile* entry) override { rows.emplace_back(text, entry); }
    void Clear() override { rows.clear(); }
    int TopIndex() const override { return 0; }
    void SetTopIndex(int) override {}

    std::vector<std::pair<std::string, TMOJFile*>> rows;
};

struct EntryFields {
    TFileState State;
    TSkipReason Reason;
    TFileImage Icon;
    uint8_t Conversion;
    bool operator==(const EntryFields&) const = default;
};

// Descriptors this process holds now.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds) != nullptr)
            ++count;
        ::closedir(fds);
    }
    return count;
}

// The file is still open under the job's exclusive lock.
bool HeldOpen(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

EntryFields FieldsOf(const TMOJFile& entry)
{
    return {entry.State, entry.Reason, entry.Icon, entry.Conversion};
}

std::ostream& operator<<(std::ostream& out, const EntryFields& f)
{
    return out << "{state " << int(f.State) << ", reason " << int(f.Reason) << ", icon " << int(f.Icon)
               << ", conversion " << int(f.Conversion) << "}";
}

// Logs every call; a call made while the run says it is converting is marked " *", so the log
// also shows where Converting begins and ends among the locking steps.
class RecordingWindow : public TBatchWindow {
public:
    TFileListItems& InputItems() override { return input; }
    TFileListItems& OutputItems() override { return output; }

    void SetHintHandlerInstalled(bool installed) override { Record(installed ? "hints on" : "hints off"); }
    void SetStatusText(const std::string& text) override { Record("status '" + text + "'"); }
    void SetPopupMenuAttached(bool attached) override { Record(attached ? "popup on" : "popup off"); }
    void SetSettingCommandsEnabled(bool enabled) override { Record(enabled ? "settings on" : "settings off"); }
    void SetSpeedButtonsLocked(bool locked) override { Record(locked ? "buttons locked" : "buttons free"); }
    void SetConvMItemEnabled(bool enabled) override { Record(enabled ? "ConvMItem on" : "ConvMItem off"); }
    void SetConvButtonAborts(bool aborts) override { Record(aborts ? "ConvButton aborts" : "ConvButton converts"); }
    void SetBusyCursor(bool busy) override { Record(busy ? "hourglass" : "arrow"); }
    void SetAcceptsDrops(bool accepts) override { Record(accepts ? "drops on" : "drops off"); }
    void RestoreStatusText() override { Record("status from StatusText and focused list"); }

    bool InputItemFocused(int j) override { return inputFocused && j == inputCurrent; }
    bool OutputListFocused() override { return outputFocused; }
    void RedrawInputItem(int j, bool focused) override
    {
        Record("redraw input " + std::to_string(j) + (focused ? " focus" : ""));
    }
    void RedrawOutputItem(int j, bool focused) override
    {
        Record("redraw output " + std::to_string(j) + (focused ? " focus" : ""));
    }
    void RepaintInputList() override
    {
        Record("repaint input");
        completedAtRepaint = run->ListCompleted;
        repainted.clear();
        for (const auto& row : input.rows)
            repainted.push_back(FieldsOf(*row.second));
    }

    void ProcessEvents() override
    {
        Record("events");
        if (onEvents)
            onEvents();
    }
    void CloseAfterRun() override { Record("close"); }

    Log log;
    FakeItems input;
    FakeItems output;
    const TBatchRun* run = nullptr;
    int inputCurrent = 0;
    bool inputFocused = false;
    bool outputFocused = false;
    std::function<void()> onEvents;
    std::vector<EntryFields> repainted; // the entries as the last repaint found them
    bool completedAtRepaint = false;

private:
    void Record(std::string call)
    {
        if (run != nullptr && run->Converting)
            call += " *";
        log.push_back(std::move(call));
    }
};

const Log kLock = {
    "hints off", "status ''", "popup off", "settings off", "buttons locked", "ConvMItem off", "ConvButton aborts",
    "hourglass *", "drops off *",
};
const Log kUnlock = {
    "drops on *", "arrow *", "ConvButton converts", "ConvMItem on", "buttons free", "settings on", "popup on",
    "status from StatusText and focused list", "hints on",
};

std::string Row(int j, bool focused = false)
{
    return "redraw input " + std::to_string(j) + (focused ? " focus" : "") + " *";
}

// An entry that CheckFile skips: no status line, no redraw before the events.
Log SkippedAtCheck(int j)
{
    return {"events *", Row(j)};
}

enum class Focus { Elsewhere, LostDuringEvents };

// An entry that reaches the file's conversion (converted, or skipped by what its text is).
Log Worked(int j, const std::string& path, Focus focus = Focus::Elsewhere)
{
    const bool before = focus == Focus::LostDuringEvents;
    return {"status ' Converting " + path + "' *", Row(j, before), "events *", Row(j)};
}

enum class Starter { ConvButton, ConvMItem };

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.OutputKanjiCode = ocEUC;
        engine.AllocBuffers();
        window.run = &run;
        // The exact order of window calls below is that of one file at a time; the tests with
        // files in flight set their own depth.
        run.FlushDepth = 1;
    }

    // A new input entry as the file list makes one; bytes, when given, are its file.
    TMOJFile& AddInput(const std::string& name, std::optional<std::string> bytes = std::nullopt)
    {
        if (bytes)
            WriteFile(dir / name, *bytes);
        TMOJFile& entry = NewEntry(name);
        entry.Icon = UnknownFileImage;
        window.input.Add(name, &entry);
        return entry;
    }

    // A fresh output entry, the only item of the output list.
    TMOJFile& UseOutputFile(const std::string& name)
    {
        settings.OutputToFile = true;
        TMOJFile& entry = NewEntry(name);
        entry.Conversion = kNoOutputCode;
        window.output.rows.clear();
        window.output.Add(name, &entry);
        return entry;
    }

    TMOJFile& Input(int j) { return *window.input.rows.at(j).second; }

    void Start(Starter starter)
    {
        if (starter == Starter::ConvButton)
            run.ConvButtonClick();
        else
            run.ConvMItemClick();
    }

    TempDir dir;
    TConvSettings settings;
    TConvEngine engine;
    RecordingWindow window;
    TBatchRun run{window, engine, settings};
    MessageScript boxes; // every box not scripted by a test lands here

private:
    TMOJFile& NewEntry(const std::string& name)
    {
        auto entry = std::make_unique<TMOJFile>();
        entry->Path = dir / name;
        entry->FileName = name;
        entries_.push_back(std::move(entry));
        return *entries_.back();
    }

    std::vector<std::unique_ptr<TMOJFile>> entries_;
};

TEST_F(BatchRunTest, RunHandlesEveryKindOfEntryInOrderInsideTheLockedWindow)
{
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    TMOJFile& done = AddInput("done.txt", kSjisText);
    done.State = fsConverted;
    done.Reason = srNone;
    done.Conversion = InputConversion(kcShiftJIS, ocEUC);
    done.Icon = EUCFileImage;
    AddInput("missing.txt");
    AddInput("folder");
    AddInput("binary.dat", kBinary);
    AddInput("sjis.txt", kSjisText);
    TMOJFile& skippedBefore = AddInput("skipped-before.txt"); // not on disk: looking at it again would change it
    skippedBefore.State = fsSkipped;
    skippedBefore.Reason = srEmpty;
    AddInput("euc.txt", kEucText);
    AddInput("empty.txt", "").Icon = ShiftJISFileImage; // a picture from an earlier run, reset
    AddInput("sjis2.txt", kSjisText);

    // sjis.txt is the current item of the focused list until the user clicks elsewhere during it.
    window.inputCurrent = 4;
    window.inputFocused = true;
    window.onEvents = [&] {
        if (Input(4).State == fsConverting) // its job is done, its row not yet final
            window.inputFocused = false;
    };
    run.ConvMItemClick();

    struct Expected {
        const char* name;
        EntryFields fields;
        std::optional<std::string> bytes; // the file afterwards; none: no regular file
    };
    const uint8_t sjisToEuc = InputConversion(kcShiftJIS, ocEUC);
    const Expected rows[] = {
        {"done.txt", {fsConverted, srNone, EUCFileImage, sjisToEuc}, kSjisText},
        {"missing.txt", {fsSkipped, srNotFound, IsntFileImage, 0}, std::nullopt},
        {"folder", {fsSkipped, srDirectory, DirImage, 0}, std::nullopt},
        {"binary.dat", {fsSkipped, srBinary, BinaryFileImage, 0}, kBinary},
        {"sjis.txt", {fsConverted, srNone, EUCFileImage, sjisToEuc}, kEucText},
        {"skipped-before.txt", {fsSkipped, srEmpty, UnknownFileImage, 0}, std::nullopt},
        {"euc.txt", {fsSkipped, srAlreadyEUC, EUCFileImage, 0}, kEucText},
        {"empty.txt", {fsSkipped, srEmpty, UnknownFileImage, 0}, ""},
        {"sjis2.txt", {fsConverted, srNone, EUCFileImage, sjisToEuc}, kEucText},
    };
    ASSERT_EQ(window.input.Count(), static_cast<int>(std::size(rows)));
    for (int j = 0; j < window.input.Count(); ++j) {
        const Expected& r = rows[j];
        EXPECT_EQ(Input(j).FileName, r.name);
        EXPECT_EQ(FieldsOf(Input(j)), r.fields) << r.name;
        if (r.bytes) {
            EXPECT_EQ(ReadFile(dir / r.name), *r.bytes) << r.name;
        }
    }
    EXPECT_EQ(ListDir(dir.Path()), "binary.dat done.txt empty.txt euc.txt folder sjis.txt sjis2.txt")
        << "no temporary file left";

    // Entries 0 and 5 were handled before: counted, never looked at, not even redrawn.
    EXPECT_EQ(window.log, Concat({kLock, SkippedAtCheck(1), SkippedAtCheck(2), Worked(3, dir / "binary.dat"),
                                  Worked(4, dir / "sjis.txt", Focus::LostDuringEvents), Worked(6, dir / "euc.txt"),
                                  SkippedAtCheck(7), Worked(8, dir / "sjis2.txt"), kUnlock}));
    EXPECT_TRUE(run.ListCompleted);
    EXPECT_FALSE(run.Converting);
    EXPECT_FALSE(run.RunActive);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BatchRunTest, CompleteListAsksBeforeConvertingAgain)
{
    struct Case {
        const char* name;
        MsgAnswer answer;
    };
    for (const Case c : {Case{"OK", MsgAnswer::Ok}, Case{"Cancel", MsgAnswer::Cancel}}) {
        SCOPED_TRACE(c.name);
        window.input.Clear();
        AddInput("a.txt", kSjisText);
        AddInput("gone.txt");
        run.ListCompleted = false;
        run.ConvButtonClick();
        ASSERT_TRUE(run.ListCompleted);
        ASSERT_EQ(ReadFile(dir / "a.txt"), kEucText);
        const std::vector<EntryFields> before = {FieldsOf(Input(0)), FieldsOf(Input(1))};

        settings.OutputKanjiCode = ocShiftJIS;
        window.log.clear();
        MessageScript answers({c.answer});
        run.ConvButtonClick();
        settings.OutputKanjiCode = ocEUC;

        ASSERT_EQ(answers.Boxes().size(), 1u);
        EXPECT_EQ(answers.Boxes()[0].Kind, MsgKind::Confirmation);
        EXPECT_EQ(answers.Boxes()[0].Buttons, MsgButtons::OkCancel);
        EXPECT_EQ(answers.Boxes()[0].Text, kReconvert);
        EXPECT_TRUE(run.ListCompleted);
        if (c.answer == MsgAnswer::Ok) {
            // Before the run, every entry was waiting again with its reason and picture kept.
            EXPECT_EQ(window.repainted, (std::vector<EntryFields>{{fsWaiting, srNone, EUCFileImage, 0},
                                                                   {fsWaiting, srNotFound, IsntFileImage, 0}}));
            EXPECT_FALSE(window.completedAtRepaint);
            EXPECT_EQ(window.log, Concat({{"repaint input"}, kLock, Worked(0, dir / "a.txt"), SkippedAtCheck(1), kUnlock}));
            EXPECT_EQ(ReadFile(dir / "a.txt"), kSjisText);
            EXPECT_EQ(FieldsOf(Input(0)), (EntryFields{fsConverted, srNone, ShiftJISFileImage, InputConversion(kcEUC, ocShiftJIS)}));
        } else {
            EXPECT_TRUE(window.log.empty());
            EXPECT_EQ(ReadFile(dir / "a.txt"), kEucText);
            EXPECT_EQ((std::vector<EntryFields>{FieldsOf(Input(0)), FieldsOf(Input(1))}), before);
        }
    }
}

TEST_F(BatchRunTest, FilesAddedAfterACompleteRunAreConvertedWithoutAQuestion)
{
    AddInput("a.txt", kSjisText);
    run.ConvButtonClick();
    ASSERT_TRUE(run.ListCompleted);

    AddInput("b.txt", kSjisText);
    run.ListCompleted = false; // as adding to the list does
    window.log.clear();
    run.ConvButtonClick();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(window.log, Concat({kLock, Worked(1, dir / "b.txt"), kUnlock}));
    EXPECT_EQ(ReadFile(dir / "b.txt"), kEucText);
    EXPECT_EQ(Input(1).State, fsConverted);
    EXPECT_TRUE(run.ListCompleted);
}

// A click on the button while the run is active stops it after the file it is working on; a
// skipped file is followed by the same test of the abort.
TEST_F(BatchRunTest, AbortDuringTheThirdOfTenFilesLeavesTheRestForTheNextRun)
{
    enum class Third { Text, Missing };
    struct Case {
        const char* name;
        Third third;
        EntryFields thirdAfter;
    };
    const Case cases[] = {
        {"third is converted", Third::Text, {fsConverted, srNone, EUCFileImage, InputConversion(kcShiftJIS, ocEUC)}},
        {"third is skipped", Third::Missing, {fsSkipped, srNotFound, IsntFileImage, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.input.Clear();
        window.log.clear();
        run.ListCompleted = false;
        settings.QuitWhenConverted = true;
        std::vector<std::string> paths;
        for (int i = 1; i <= 10; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            paths.push_back(dir / name);
            if (i == 3 && c.third == Third::Missing)
                AddInput(name);
            else
                AddInput(name, kSjisText);
        }
        window.onEvents = [&] {
            if (Input(2).State != fsWaiting && Input(3).State == fsWaiting) // after the third's job
                run.ConvButtonClick();
        };
        run.ConvButtonClick();

        const Log thirdLog = c.third == Third::Text ? Worked(2, paths[2]) : SkippedAtCheck(2);
        EXPECT_EQ(window.log, Concat({kLock, Worked(0, paths[0]), Worked(1, paths[1]), thirdLog, kUnlock}))
            << "one run, stopped after the third, and no close";
        EXPECT_EQ(FieldsOf(Input(2)), c.thirdAfter);
        for (int j = 3; j < 10; ++j) {
            EXPECT_EQ(Input(j).State, fsWaiting) << j;
            EXPECT_EQ(ReadFile(paths[j]), kSjisText) << j;
        }
        EXPECT_FALSE(run.ListCompleted);
        EXPECT_FALSE(run.RunActive);

        window.onEvents = nullptr;
        window.log.clear();
        run.ConvButtonClick();
        Log rest;
        for (int j = 3; j < 10; ++j)
            rest = Concat({rest, Worked(j, paths[j])});
        EXPECT_EQ(window.log, Concat({kLock, rest, kUnlock, {"close"}}));
        for (int j = 3; j < 10; ++j)
            EXPECT_EQ(ReadFile(paths[j]), kEucText) << j;
        EXPECT_TRUE(run.ListCompleted);
        EXPECT_TRUE(boxes.Boxes().empty()) << "no question before going on";
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
}

// Whichever step of the fifth file fails, that file shows as aborted, the later ones are not
// looked at, the window is unlocked and the failure reaches the caller.
TEST_F(BatchRunTest, FailureInTheFifthFileAbortsItAndEndsTheRun)
{
    struct Case {
        const char* name;
        Op op;
        int error;
        Starter starter;
        bool reachedConversion; // the status line and the row were drawn before the failure
    };
    const Case cases[] = {
        {"name the system cannot take", Op::Stat, ENAMETOOLONG, Starter::ConvMItem, false},
        {"opening fails", Op::Open, EIO, Starter::ConvButton, false},
        {"reading fails", Op::Read, EIO, Starter::ConvMItem, true},
    };
    settings.QuitWhenConverted = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.input.Clear();
        window.log.clear();
        run.ListCompleted = false;
        std::vector<std::string> paths;
        for (int i = 1; i <= 7; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            paths.push_back(dir / name);
            AddInput(name, kSjisText);
        }

        std::optional<int> raised;
        {
            // The temporary file's name starts with MJ, never "file5".
            ScopedFaults faults({FaultRule{c.op, c.error, "file5"}});
            try {
                Start(c.starter);
            } catch (const EInOutError& e) {
                raised = e.Errno();
            }
        }
        EXPECT_EQ(raised, c.error);

        Log fifth = c.reachedConversion ? Log{"status ' Converting " + paths[4] + "' *", Row(4), Row(4)} : Log{Row(4)};
        EXPECT_EQ(window.log,
                  Concat({kLock, Worked(0, paths[0]), Worked(1, paths[1]), Worked(2, paths[2]), Worked(3, paths[3]), fifth, kUnlock}))
            << "unlocked, and no close";
        for (int j = 0; j < 7; ++j) {
            const TFileState state = j < 4 ? fsConverted : j == 4 ? fsAborted : fsWaiting;
            EXPECT_EQ(Input(j).State, state) << j;
            EXPECT_EQ(ReadFile(paths[j]), j < 4 ? kEucText : kSjisText) << j;
        }
        EXPECT_EQ(ListDir(dir.Path()), "file1.txt file2.txt file3.txt file4.txt file5.txt file6.txt file7.txt");
        EXPECT_FALSE(HeldOpen(paths[4]));
        EXPECT_FALSE(run.ListCompleted);
        EXPECT_FALSE(run.Converting);
        EXPECT_FALSE(run.RunActive);
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
}

TEST_F(BatchRunTest, QuitsOnlyAfterACompleteRunWhenAsked)
{
    enum class End { Clean, Aborted, QuestionCancelled };
    struct Case {
        const char* name;
        bool quitWhenConverted;
        End end;
        bool closes;
    };
    const Case cases[] = {
        {"asked, clean run", true, End::Clean, true},
        {"not asked", false, End::Clean, false},
        {"asked, aborted", true, End::Aborted, false},
        {"asked, no run after the question", true, End::QuestionCancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.input.Clear();
        AddInput("a.txt", kSjisText);
        AddInput("b.txt", kSjisText);
        settings.QuitWhenConverted = c.quitWhenConverted;
        run.ListCompleted = c.end == End::QuestionCancelled;
        window.onEvents = c.end == End::Aborted ? std::function<void()>([&] { run.ConvButtonClick(); }) : nullptr;
        window.log.clear();
        MessageScript answers({MsgAnswer::Cancel});
        run.ConvButtonClick();

        const bool closed = !window.log.empty() && window.log.back() == "close";
        EXPECT_EQ(closed, c.closes);
        if (closed) {
            EXPECT_EQ(window.log[window.log.size() - 2], kUnlock.back()) << "closes after the unlock";
        }
        std::remove((dir / "a.txt").c_str());
        std::remove((dir / "b.txt").c_str());
    }
}

TEST_F(BatchRunTest, OutputFileMustKeepTheCodeItWasStartedIn)
{
    struct Case {
        const char* name;
        bool outputToFile;
        TFileState outputState;
        uint8_t outputConversion;
        uint8_t wanted;
        bool allowed;
    };
    const Case cases[] = {
        {"overwrite mode", false, fsConverted, ocEUC, ocJIS, true},
        {"fresh output file", true, fsWaiting, kNoOutputCode, ocJIS, true},
        {"written, no kanji text yet", true, fsConverted, kNoOutputCode, ocJIS, true},
        {"written in the same code", true, fsConverted, ocEUC, ocEUC, true},
        {"written in another code", true, fsConverted, ocEUC, ocJIS, false},
        {"written in Shift-JIS, EUC wanted", true, fsConverted, ocShiftJIS, ocEUC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMOJFile& output = UseOutputFile("out.txt");
        settings.OutputToFile = c.outputToFile;
        output.State = c.outputState;
        output.Conversion = c.outputConversion;
        settings.OutputKanjiCode = c.wanted;
        MessageScript shown;
        EXPECT_EQ(run.CheckOutputCode(), c.allowed);
        if (c.allowed) {
            EXPECT_TRUE(shown.Boxes().empty());
        } else {
            ASSERT_EQ(shown.Boxes().size(), 1u);
            EXPECT_EQ(shown.Boxes()[0].Kind, MsgKind::Warning);
            EXPECT_EQ(shown.Boxes()[0].Buttons, MsgButtons::Ok);
            EXPECT_EQ(shown.Boxes()[0].Text, kOtherOutputCode);
        }
    }
}

TEST_F(BatchRunTest, RunsIntoOneOutputFileStayInItsCodeUntilANewOutputIsChosen)
{
    TMOJFile& output = UseOutputFile("out.txt");
    window.outputFocused = true;
    AddInput("a.txt", kSjisText);
    AddInput("c.txt", kSjisText);
    run.ConvMItemClick();

    // Only the first text changes the output entry, so only it redraws the output row.
    const Log firstA = {"status ' Converting " + dir / "a.txt" + "' *", Row(0), "redraw output 0 focus *", "events *", Row(0)};
    EXPECT_EQ(window.log, Concat({kLock, firstA, Worked(1, dir / "c.txt"), kUnlock}));
    EXPECT_EQ(ReadFile(dir / "out.txt"), kEucText + kEucText);
    EXPECT_EQ(ReadFile(dir / "a.txt"), kSjisText) << "inputs stay as they are";
    EXPECT_EQ(FieldsOf(output), (EntryFields{fsConverted, srNotFound, EUCFileImage, ocEUC}));
    EXPECT_EQ(FieldsOf(Input(0)), (EntryFields{fsConverted, srNone, ShiftJISFileImage, InputConversion(kcShiftJIS, ocEUC)}));

    settings.OutputKanjiCode = ocJIS;
    AddInput("b.txt", kSjisText);
    run.ListCompleted = false;
    window.log.clear();
    run.ConvMItemClick();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kOtherOutputCode});
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(Input(2).State, fsWaiting);
    EXPECT_EQ(ReadFile(dir / "out.txt"), kEucText + kEucText);

    TMOJFile& fresh = UseOutputFile("out2.txt");
    run.ConvMItemClick();
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "no second warning";
    EXPECT_EQ(Input(2).State, fsConverted);
    EXPECT_EQ(ReadFile(dir / "out2.txt"), kJisText);
    EXPECT_EQ(fresh.Conversion, ocJIS);
    EXPECT_EQ(ReadFile(dir / "out.txt"), kEucText + kEucText);
}

TEST_F(BatchRunTest, StartersHoldRunActiveForTheWholeRun)
{
    for (const Starter starter : {Starter::ConvButton, Starter::ConvMItem}) {
        SCOPED_TRACE(starter == Starter::ConvButton ? "ConvButton" : "ConvMItem");
        window.input.Clear();
        AddInput("a.txt", kSjisText);
        AddInput("b.txt", kSjisText);
        run.ListCompleted = false;
        std::vector<bool> activeDuringEvents;
        window.onEvents = [&] { activeDuringEvents.push_back(run.RunActive); };
        Start(starter);

        EXPECT_EQ(activeDuringEvents, (std::vector<bool>{true, true}));
        EXPECT_FALSE(run.RunActive);
        // The click that started the run also asked to stop; the run forgets that.
        EXPECT_FALSE(run.AbortRequested);
        EXPECT_EQ(Input(1).State, fsConverted);
        std::remove((dir / "a.txt").c_str());
        std::remove((dir / "b.txt").c_str());
    }

    // While a starter's run is active, the button only asks it to stop.
    window.input.Clear();
    window.log.clear();
    AddInput("c.txt", kSjisText);
    run.RunActive = true;
    run.ConvButtonClick();
    EXPECT_TRUE(run.AbortRequested);
    EXPECT_TRUE(run.RunActive);
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(Input(0).State, fsWaiting);
}

// The viewer's copy: made in the temporary directory from the current output settings, with
// the input and the entry's state left as they were.
TEST_F(BatchRunTest, ViewerCopyLeavesTheInputAndTheEntryAsTheyWere)
{
    const std::string tempDir = dir / "tmp/";
    ASSERT_EQ(::mkdir(tempDir.c_str(), 0700), 0);
    settings.TempDir = tempDir;

    struct Case {
        const char* name;
        std::optional<std::string> bytes; // the input; none: missing
        EntryFields before;
        TFileImage iconAfter;
        std::optional<std::string> copy; // none: the job made no copy
    };
    const EntryFields waiting = {fsWaiting, srNotFound, UnknownFileImage, 0};
    const Case cases[] = {
        {"waiting text learns its picture", kSjisText, waiting, ShiftJISFileImage, kEucText},
        {"converted entry keeps its picture", kSjisText,
         {fsConverted, srNone, EUCFileImage, InputConversion(kcShiftJIS, ocEUC)}, EUCFileImage, kEucText},
        {"aborted entry keeps its picture", kSjisText, {fsAborted, srNone, UnknownFileImage, 0}, UnknownFileImage, kEucText},
        // As into an output file: a binary file is copied as it is.
        {"binary file", kBinary, waiting, BinaryFileImage, kBinary},
        {"empty file", "", waiting, UnknownFileImage, std::nullopt},
        {"missing file", std::nullopt, waiting, IsntFileImage, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "in" + std::to_string(index) + ".txt";
        TMOJFile& entry = AddInput(name, c.bytes);
        entry.State = c.before.State;
        entry.Reason = c.before.Reason;
        entry.Icon = c.before.Icon;
        entry.Conversion = c.before.Conversion;
        window.log.clear();
        const std::string copy = run.ConvertForViewer(index++);

        EXPECT_EQ(window.log, (Log{"hourglass", "arrow"}));
        EXPECT_EQ(FieldsOf(entry), (EntryFields{c.before.State, c.before.Reason, c.iconAfter, c.before.Conversion}));
        if (c.copy) {
            EXPECT_EQ(copy.rfind(tempDir, 0), 0u) << copy;
            EXPECT_EQ(ReadFile(copy), *c.copy);
        } else {
            EXPECT_EQ(copy, "");
        }
        if (c.bytes) {
            EXPECT_EQ(ReadFile(dir / name), *c.bytes) << "input untouched";
        }
        EXPECT_FALSE(settings.OutputToFile);
        EXPECT_EQ(settings.WayToOverwrite, 0);
    }
    EXPECT_EQ(ListDir(dir.Path()), "in0.txt in1.txt in2.txt in3.txt in4.txt tmp");

    // The next run works with its own settings again: in place, by rename.
    const std::string copies = ListDir(tempDir);
    run.ConvMItemClick();
    EXPECT_EQ(ReadFile(dir / "in0.txt"), kEucText);
    EXPECT_EQ(ListDir(tempDir), copies);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(BatchRunTest, ViewerRestoresTheSettingsAndTheEntryWhenTheCopyFails)
{
    settings.TempDir = dir.Path();
    settings.WayToOverwrite = 0;
    TMOJFile& entry = AddInput("broken.txt", kSjisText);
    const EntryFields before = FieldsOf(entry);

    std::optional<int> raised;
    {
        ScopedFaults faults({FaultRule{Op::Read, EIO, "broken"}});
        try {
            run.ConvertForViewer(0);
        } catch (const EInOutError& e) {
            raised = e.Errno();
        }
    }
    EXPECT_EQ(raised, EIO);
    EXPECT_EQ(window.log, (Log{"hourglass", "arrow"}));
    EXPECT_EQ(FieldsOf(entry), before);
    EXPECT_FALSE(settings.OutputToFile);
    EXPECT_EQ(settings.WayToOverwrite, 0);
    EXPECT_FALSE(HeldOpen(dir / "broken.txt"));
    EXPECT_EQ(ListDir(dir.Path()), "broken.txt");
    EXPECT_EQ(ReadFile(dir / "broken.txt"), kSjisText);
}

// With copies in flight, each row is shown converted only once its file holds the new text, in
// list order, and the user is heard once per file, as one file at a time.
TEST_F(BatchRunTest, FilesInFlightAreShownConvertedInListOrderOnceFinal)
{
    run.FlushDepth = 4;
    constexpr int kFiles = 13;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        paths.push_back(dir / name);
        AddInput(name, kSjisText);
    }
    AddInput("missing.txt"); // a row with no file among them keeps its place
    std::vector<int> shown;
    window.onEvents = [&] {
        // The row about to be shown is the first not shown yet; every earlier one is final.
        int j = static_cast<int>(shown.size());
        shown.push_back(j);
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(Input(i).State == fsConverted, i < j) << "at " << j << ", row " << i;
            if (i < j) {
                EXPECT_EQ(ReadFile(paths[i]), kEucText) << i;
            }
        }
    };
    const int descriptors = OpenDescriptors();
    run.ConvMItemClick();
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the replaced inputs and the copies are all let go";

    EXPECT_EQ(shown.size(), size_t(kFiles + 1));
    Log finals;
    for (size_t i = 0; i + 1 < window.log.size(); ++i)
        if (window.log[i] == "events *")
            finals.push_back(window.log[i + 1]);
    Log expected;
    for (int j = 0; j <= kFiles; ++j)
        expected.push_back(Row(j));
    EXPECT_EQ(finals, expected);
    for (int j = 0; j < kFiles; ++j) {
        EXPECT_EQ(Input(j).State, fsConverted) << j;
        EXPECT_EQ(Input(j).Conversion, InputConversion(kcShiftJIS, ocEUC)) << j;
        EXPECT_EQ(ReadFile(paths[j]), kEucText) << j;
        EXPECT_FALSE(HeldOpen(paths[j])) << j;
    }
    EXPECT_EQ(Input(kFiles).State, fsSkipped);
    EXPECT_TRUE(run.ListCompleted);
    EXPECT_EQ(ListDir(dir.Path()).find("MJ"), std::string::npos) << "no copy left";
}

// A flush or a rename failing for the fifth file ends the run as it does one file at a time:
// the same message, the first four converted, the fifth aborted and whole, the rest waiting and
// whole, no copy left, no input held. A failed flush never lets the copy replace its input.
TEST_F(BatchRunTest, FailureOfAFileInFlightEndsTheRunAsOneFileAtATime)
{
    struct Case {
        const char* name;
        Op op;
        const char* where;
    };
    // The fifth file lies in a directory of its own: its unnamed copy is known by that directory.
    const Case cases[] = {
        {"flush fails", Op::Sync, "/k/"},
        {"rename fails", Op::Rename, "file5"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> messages[2];
        for (const int depth : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", depth " + std::to_string(depth));
            run.FlushDepth = depth;
            window.input.Clear();
            run.ListCompleted = false;
            ASSERT_EQ(::mkdir((dir / "k").c_str(), 0700) == 0 || errno == EEXIST, true);
            std::vector<std::string> paths;
            for (int i = 1; i <= 9; ++i) {
                const std::string name = (i == 5 ? "k/file" : "file") + std::to_string(i) + ".txt";
                paths.push_back(dir / name);
                AddInput(name, kSjisText);
            }
            {
                ScopedFaults faults({FaultRule{c.op, EIO, c.where}});
                try {
                    run.ConvMItemClick();
                } catch (const EInOutError& e) {
                    messages[depth == 1 ? 0 : 1] = e.Message();
                }
            }
            for (int j = 0; j < 9; ++j) {
                const TFileState state = j < 4 ? fsConverted : j == 4 ? fsAborted : fsWaiting;
                EXPECT_EQ(Input(j).State, state) << j;
                EXPECT_EQ(ReadFile(paths[j]), j < 4 ? kEucText : kSjisText) << j;
                EXPECT_FALSE(HeldOpen(paths[j])) << j;
            }
            EXPECT_EQ(ListDir(dir.Path()), "file1.txt file2.txt file3.txt file4.txt file6.txt file7.txt file8.txt file9.txt k");
            EXPECT_EQ(ListDir(dir / "k"), "file5.txt");
            EXPECT_FALSE(run.ListCompleted);
            EXPECT_FALSE(run.Converting);
        }
        ASSERT_TRUE(messages[0].has_value()) << c.name;
        EXPECT_EQ(messages[1], messages[0]) << c.name;
    }
}

// An abort heard while later files are in flight: the file being shown is finished, the later
// ones go back to waiting with their inputs as they were, and the next run converts them.
TEST_F(BatchRunTest, AbortWithFilesInFlightLeavesTheLaterOnesWaitingAndWhole)
{
    run.FlushDepth = 8;
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        paths.push_back(dir / name);
        AddInput(name, kSjisText);
    }
    int events = 0;
    window.onEvents = [&] {
        if (++events == 3)
            run.ConvButtonClick(); // during the run: an abort
    };
    run.StartRun();
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(Input(j).State, j < 3 ? fsConverted : fsWaiting) << j;
        EXPECT_EQ(ReadFile(paths[j]), j < 3 ? kEucText : kSjisText) << j;
        EXPECT_FALSE(HeldOpen(paths[j])) << j;
    }
    EXPECT_EQ(ListDir(dir.Path()).find("MJ"), std::string::npos);
    EXPECT_FALSE(run.ListCompleted);

    window.onEvents = nullptr;
    run.ConvMItemClick();
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(ReadFile(paths[j]), kEucText) << j;
    EXPECT_TRUE(run.ListCompleted);
}

} // namespace

// Copies in flight hold three descriptors each: a low limit keeps fewer in flight than the
// depth asks for, so that a run over many files never runs out of descriptors.
TEST(FlushDepthTest, TheDescriptorLimitBoundsTheFilesInFlight)
{
    struct Case {
        int depth;
        int files;
        uint64_t limit;
        size_t expected;
    };
    const Case cases[] = {
        {128, 150, RLIM_INFINITY, 128}, // no limit: the depth
        {128, 5, RLIM_INFINITY, 5},     // fewer files than the depth
        {128, 150, 1024, 128},          // (1024 - 64) / 3 = 320 allowed
        {128, 150, 256, 64},            // (256 - 64) / 3
        {128, 150, 66, 1},              // two spare descriptors: one file
        {128, 150, 50, 1},              // under the spare ones: still one
        {128, 0, RLIM_INFINITY, 1},     // an empty list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " deep, " << c.files << " files, limit " << c.limit);
        EXPECT_EQ(FlushDepthWithin(c.depth, c.files, c.limit), c.expected);
    }
}
