#include "config/command_line.h"
#include "config/settings.h"

#include "platform/fs/file_system.h"
#include "support/child_process.h"
#include "support/message_script.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using moj::test::MessageScript;
using moj::test::TempDir;

const std::string kWrong = "コマンドラインオプションに誤りがあります。\rオプション: '";
const std::string kMissing = "コマンドラインオプションにパラメータが不足しています。\rオプション: '";

std::string WrongBox(const std::string& typed) { return kWrong + typed + "'"; }
std::string MissingBox(const std::string& typed) { return kMissing + typed + "'"; }

// The names of the fields in which two records differ, so that a failure says which field an
// option touched that it should not have.
std::vector<std::string> Differences(const TConvSettings& a, const TConvSettings& b)
{
    std::vector<std::string> fields;
#define MOJ_COMPARE(field) \
    if (a.field != b.field) \
        fields.push_back(#field);
    MOJ_COMPARE(InputKanjiCode)
    MOJ_COMPARE(OutputKanjiCode)
    MOJ_COMPARE(EscapeSequence)
    MOJ_COMPARE(OutputNewlineCode)
    MOJ_COMPARE(SevenBitMode)
    MOJ_COMPARE(RemoveCtrlZ)
    MOJ_COMPARE(PreserveTimestamp)
    MOJ_COMPARE(WayToOverwrite)
    MOJ_COMPARE(ViewerPath)
    MOJ_COMPARE(ViewerCmdLineOption)
    MOJ_COMPARE(ConvWhenExecuted)
    MOJ_COMPARE(ConvWhenSelected)
    MOJ_COMPARE(ConvWhenDropped)
    MOJ_COMPARE(QuitWhenConverted)
    MOJ_COMPARE(ForceNewlineConv)
    MOJ_COMPARE(TempDir)
    MOJ_COMPARE(GUIStyle)
    MOJ_COMPARE(LastDir)
    MOJ_COMPARE(OutputToFile)
    MOJ_COMPARE(OutputFileName)
    MOJ_COMPARE(CmdLineOutputName)
    MOJ_COMPARE(FileArgCount)
    MOJ_COMPARE(BatchMode)
    MOJ_COMPARE(CmdLineError)
    MOJ_COMPARE(OsKind)
    MOJ_COMPARE(UnicodeMapping)
    MOJ_COMPARE(UnconvertibleChars)
    MOJ_COMPARE(WriteUtf8Bom)
#undef MOJ_COMPARE
    return fields;
}

// Every field off its start value: a record that an option can be seen to change in both
// directions.
TConvSettings EverythingSet()
{
    TConvSettings s;
    s.InputKanjiCode = kcJIS;
    s.OutputKanjiCode = ocJIS;
    s.EscapeSequence = esKH;
    s.OutputNewlineCode = nlCR;
    s.SevenBitMode = true;
    s.RemoveCtrlZ = true;
    s.PreserveTimestamp = true;
    s.WayToOverwrite = 1;
    s.ViewerPath = "/usr/bin/less";
    s.ViewerCmdLineOption = "-N";
    s.ConvWhenExecuted = true;
    s.ConvWhenSelected = true;
    s.ConvWhenDropped = true;
    s.QuitWhenConverted = true;
    s.ForceNewlineConv = true;
    s.TempDir = "/var/tmp/";
    s.GUIStyle = 2;
    s.LastDir = "/home/u";
    s.OutputToFile = true;
    s.OutputFileName = "/home/u/all.txt";
    s.CmdLineOutputName = "all.txt";
    s.FileArgCount = 3;
    s.BatchMode = true;
    s.CmdLineError = false;
    s.OsKind = osWin95;
    s.UnicodeMapping = 2;
    s.UnconvertibleChars = 1;
    s.WriteUtf8Bom = true;
    return s;
}

// The record as the settings file might leave it: mixed values, nothing from the command line.
TConvSettings Loaded()
{
    TConvSettings s;
    s.OutputKanjiCode = ocEUC;
    s.EscapeSequence = esAtJ;
    s.OutputNewlineCode = nlCRLF;
    s.SevenBitMode = true;
    s.RemoveCtrlZ = true;
    s.ViewerPath = "xdg-open";
    s.GUIStyle = 1;
    s.LastDir = "/srv/texts";
    return s;
}

// Records what the command line does to the main window, and how many boxes were up then.
class RecordingWindow : public TCmdLineWindow {
public:
    explicit RecordingWindow(const MessageScript& script) : script_(script) {}
    void DisableWindow() override { log.push_back("disable after " + std::to_string(script_.Boxes().size())); }
    void EnableWindow() override { log.push_back("enable after " + std::to_string(script_.Boxes().size())); }
    std::vector<std::string> log;

private:
    const MessageScript& script_;
};

// Changes into a directory for one test and back out again.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir) : previous_(moj::fs::CurrentDir())
    {
        EXPECT_EQ(moj::fs::SetCurrentDir(dir.c_str()), 0) << dir;
    }
    ~ScopedCurrentDir() { EXPECT_EQ(moj::fs::SetCurrentDir(previous_.c_str()), 0) << previous_; }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::string previous_;
};

// The temporary directory as getcwd spells it, so that expanded names can be compared.
std::string RealDir(const TempDir& dir)
{
    char buffer[PATH_MAX];
    const char* real = ::realpath(dir.Path().c_str(), buffer);
    EXPECT_NE(real, nullptr);
    return real == nullptr ? dir.Path() : std::string(real) + "/";
}

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override { saved_ = Settings; }
    void TearDown() override { Settings = saved_; }

    // The paths AddCommandLineFiles hands to the file list.
    static std::vector<std::string> AddedFiles()
    {
        std::vector<std::string> added;
        AddCommandLineFiles([&added](const std::string& path) { added.push_back(path); });
        return added;
    }

    static std::vector<std::string> Matches(const std::string& pattern)
    {
        std::vector<std::string> added;
        AddMatchingFiles(pattern, [&added](const std::string& path) { added.push_back(path); });
        return added;
    }

private:
    TConvSettings saved_;
};

TEST_F(CommandLineTest, ClassifyArgument)
{
    struct Row {
        const char* argument;
        TArgumentKind kind;
    };
    const Row rows[] = {
        {"", akFileName},
        {"a.txt", akFileName},
        {"o", akFileName},
        {"x/o", akFileName},
        {"\\\\server\\share\\*.TXT", akFileName},
        // Absolute paths begin with the switch character; no option holds a second "/".
        {"/home/u/a.txt", akFileName},
        {"/tmp/", akFileName},
        {"//", akFileName},
        {"-dir/a.txt", akFileName},
        {"/O/", akFileName},
        {"/a.txt", akOption}, // a name in the root directory cannot be told from an option
        {"/O", akOutputOption},
        {"/o", akOutputOption},
        {"-O", akOutputOption},
        {"-o", akOutputOption},
        {"/", akOption},
        {"-", akOption},
        {"/0", akOption},
        {"/OJ", akOption},
        {"/O-", akOption},
        {"/oo", akOption},
        {"/e", akOption},
        {"-help", akOption},
        {"/\x82\x6F", akOption}, // a double-byte character, not "O"
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClassifyArgument(r.argument), r.kind) << "'" << r.argument << "'";
}

// Each option, spelled in mixed case and with either switch character, changes exactly its own
// fields, from a record at its start values and from one with everything set.
TEST_F(CommandLineTest, EveryOptionChangesOnlyItsFields)
{
    struct Row {
        const char* option;
        std::function<void(TConvSettings&)> effect; // empty: accepted, no effect
    };
    const Row rows[] = {
        {"/s", [](TConvSettings& s) { s.OutputKanjiCode = ocShiftJIS; }},
        {"-E", [](TConvSettings& s) { s.OutputKanjiCode = ocEUC; }},
        {"/e", [](TConvSettings& s) { s.OutputKanjiCode = ocEUC; }},
        {"/j", [](TConvSettings& s) { s.OutputKanjiCode = ocJIS, s.EscapeSequence = esBJ; }},
        {"/W", [](TConvSettings& s) { s.OutputKanjiCode = ocUTF8; }},
        {"-w", [](TConvSettings& s) { s.OutputKanjiCode = ocUTF8; }},
        {"/N", [](TConvSettings& s) { s.OutputNewlineCode = nlNone; }},
        {"-m", [](TConvSettings& s) { s.OutputNewlineCode = nlCRLF; }},
        {"/u", [](TConvSettings& s) { s.OutputNewlineCode = nlLF; }},
        {"/7", [](TConvSettings& s) { s.SevenBitMode = true; }},
        {"-8", [](TConvSettings& s) { s.SevenBitMode = false; }},
        {"/z", [](TConvSettings& s) { s.RemoveCtrlZ = true; }},
        {"/P", [](TConvSettings& s) { s.PreserveTimestamp = true; }},
        {"-l", [](TConvSettings& s) { s.ForceNewlineConv = true; }},
        {"/o", [](TConvSettings& s) { s.OutputToFile = true; }},
        {"/v", [](TConvSettings& s) { s.OutputToFile = false; }},
        {"/ia", [](TConvSettings& s) { s.InputKanjiCode = 0; }},
        {"-IS", [](TConvSettings& s) { s.InputKanjiCode = kcShiftJIS; }},
        {"/Ie", [](TConvSettings& s) { s.InputKanjiCode = kcEUC; }},
        {"/iJ", [](TConvSettings& s) { s.InputKanjiCode = kcJIS; }},
        {"/IW", [](TConvSettings& s) { s.InputKanjiCode = kInputUTF8; }},
        {"-iw", [](TConvSettings& s) { s.InputKanjiCode = kInputUTF8; }},
        {"/bj", [](TConvSettings& s) { s.OutputKanjiCode = ocJIS, s.EscapeSequence = esBB; }},
        {"-OJ", [](TConvSettings& s) { s.OutputKanjiCode = ocJIS, s.EscapeSequence = esAtJ; }},
        {"/Nj", [](TConvSettings& s) { s.OutputKanjiCode = ocJIS, s.EscapeSequence = esKH; }},
        {"/ma", [](TConvSettings& s) { s.OutputNewlineCode = nlCR; }},
        {"/tr", [](TConvSettings& s) { s.WayToOverwrite = 0; }},
        {"-TC", [](TConvSettings& s) { s.WayToOverwrite = 1; }},
        {"/ue", [](TConvSettings& s) { s.ConvWhenExecuted = true; }},
        {"/Us", [](TConvSettings& s) { s.ConvWhenSelected = true; }},
        {"-UD", [](TConvSettings& s) { s.ConvWhenDropped = true; }},
        {"/uQ", [](TConvSettings& s) { s.QuitWhenConverted = true; }},
        {"/z-", [](TConvSettings& s) { s.RemoveCtrlZ = false; }},
        {"-P-", [](TConvSettings& s) { s.PreserveTimestamp = false; }},
        {"/l-", [](TConvSettings& s) { s.ForceNewlineConv = false; }},
        {"/ue-", [](TConvSettings& s) { s.ConvWhenExecuted = false; }},
        {"-US-", [](TConvSettings& s) { s.ConvWhenSelected = false; }},
        {"/ud-", [](TConvSettings& s) { s.ConvWhenDropped = false; }},
        {"/Uq-", [](TConvSettings& s) { s.QuitWhenConverted = false; }},
        {"/b", [](TConvSettings& s) {
             s.BatchMode = true, s.OutputToFile = false, s.InputKanjiCode = 0, s.OutputKanjiCode = ocShiftJIS;
             s.EscapeSequence = esBJ, s.OutputNewlineCode = nlNone, s.SevenBitMode = false, s.RemoveCtrlZ = false;
             s.PreserveTimestamp = false, s.WayToOverwrite = 0, s.ConvWhenExecuted = true;
             s.ConvWhenSelected = false, s.ConvWhenDropped = false, s.QuitWhenConverted = true;
             s.ForceNewlineConv = false;
             s.UnicodeMapping = 0, s.UnconvertibleChars = 0, s.WriteUtf8Bom = false;
         }},
        // Accepted and ignored.
        {"/help", {}},
        {"/HELP", {}},
        {"-HeLp", {}},
        {"/?", {}},
        {"/H", {}},
        {"-c", {}},
        {"/i", {}},
        {"/q", {}},
        {"/T", {}},
        {"/QQ", {}},
        {"-qq", {}},
        {"/o-", {}},
        {"/I-", {}},
        {"/t-", {}},
        {"-Q-", {}},
    };
    for (const TConvSettings& start : {TConvSettings{}, EverythingSet()}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.option << (start.BatchMode ? " on a full record" : " on a fresh record"));
            MessageScript script;
            Settings = start;
            TConvSettings expected = start;
            if (r.effect)
                r.effect(expected);
            EXPECT_TRUE(ParseOption(r.option));
            EXPECT_EQ(Differences(Settings, expected), std::vector<std::string>{});
            EXPECT_TRUE(script.Boxes().empty());
        }
    }
}

// A wrong option sets CmdLineError, changes nothing else and names itself exactly as typed in
// one error box, with the main window disabled around the box.
TEST_F(CommandLineTest, WrongOptionsAreShownAsTyped)
{
    const std::string rows[] = {
        "/x",
        "-x",
        "/UE+",
        "/ue+",
        "/HELPME",
        "/helpme",
        "/HEL",
        "/",
        "-",
        "/abcd",
        "/9",
        "/0",
        "/A",
        "/ix",
        "/IU",  // UTF-8 input is /IW
        "/U8",
        "/W-",
        "/WJ",  // escapes are for JIS only
        "/IW-",
        "/UTF8",
        "/O+",
        "/ue--",
        "/\x82\xA0",         // a double-byte character
        "/\xE3\x81\x82",     // three bytes of UTF-8
        "/h\xC3\xA9lp",      // HELP's length in characters, not in bytes
        "/" + std::string(4999, 'a'),
    };
    for (const std::string& option : rows) {
        SCOPED_TRACE(option.substr(0, 20));
        MessageScript script;
        RecordingWindow window(script);
        Settings = Loaded();
        TConvSettings expected = Loaded();
        expected.CmdLineError = true;
        EXPECT_FALSE(ParseOption(option, &window));
        EXPECT_EQ(Differences(Settings, expected), std::vector<std::string>{});
        ASSERT_EQ(script.Boxes().size(), 1U);
        EXPECT_EQ(script.Boxes()[0].Kind, moj::ui::MsgKind::Error);
        EXPECT_EQ(script.Boxes()[0].Buttons, moj::ui::MsgButtons::Ok);
        EXPECT_EQ(script.Boxes()[0].Text, WrongBox(option));
        EXPECT_EQ(window.log, (std::vector<std::string>{"disable after 0", "enable after 1"}));
    }
}

// Without a main window the box is shown all the same.
TEST_F(CommandLineTest, WrongOptionWithoutMainWindow)
{
    MessageScript script;
    ParseCommandLine({"/x"}, nullptr);
    EXPECT_TRUE(Settings.CmdLineError);
    EXPECT_EQ(script.Texts(), std::vector<std::string>{WrongBox("/x")});
}

// What one walk over the arguments leaves in the command-line fields, and the boxes it shows.
TEST_F(CommandLineTest, OutputNameAndFileCount)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        bool outputToFile;
        const char* outputName;
        int fileArgCount;
        bool error;
        std::vector<std::string> boxes;
    };
    const Row rows[] = {
        {"no arguments", {}, false, "", 0, false, {}},
        {"files only", {"a.txt", "b.txt", "*.doc"}, false, "", 3, false, {}},
        {"output name and two inputs", {"/O", "out.txt", "a.txt", "b.txt"}, true, "out.txt", 2, false, {}},
        {"absolute names", {"/O", "/srv/out.txt", "/home/u/a.txt"}, true, "/srv/out.txt", 1, false, {}},
        {"inputs before the output option", {"a.txt", "-o", "Out.TXT"}, true, "Out.TXT", 1, false, {}},
        {"output option last", {"a.txt", "/O"}, false, "", 1, true, {MissingBox("/O")}},
        {"lower-case output option last", {"-o"}, false, "", 0, true, {MissingBox("-o")}},
        {"an option where the name should be", {"/O", "/E", "a.txt"}, false, "", 1, true, {MissingBox("/O")}},
        {"the later output option wins", {"/o", "first.txt", "-O", "second.txt"}, true, "second.txt", 0, false, {}},
        {"the later output option is the one named", {"/O", "-o"}, false, "", 0, true, {MissingBox("-o")}},
        {"/V after /O drops the output", {"/O", "x.txt", "/V", "a.txt"}, false, "x.txt", 1, false, {}},
        {"an empty name is no name", {"/O", ""}, false, "", 0, true, {MissingBox("/O")}},
        {"an empty argument is a file argument", {"", "/E"}, false, "", 1, false, {}},
        {"a wrong option and a missing name", {"/O", "/X"}, false, "", 0, true, {WrongBox("/X"), MissingBox("/O")}},
        {"after -- every argument is a file", {"/E", "--", "/X", "-o", "--", "/O"}, false, "", 4, false, {}},
        {"-- between the output option and its name", {"/O", "--", "-out.txt", "a.txt"}, true, "-out.txt", 1, false, {}},
    };
    // Nothing to find here, so every file argument kept for AddCommandLineFiles comes back.
    moj::test::TempDir empty;
    ScopedCurrentDir here(empty.Path());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript script;
        // Left-overs that the walk must replace.
        Settings = Loaded();
        Settings.FileArgCount = 9;
        Settings.CmdLineOutputName = "old.txt";
        Settings.CmdLineError = true;
        ParseCommandLine(r.arguments);
        EXPECT_EQ(Settings.OutputToFile, r.outputToFile);
        EXPECT_EQ(Settings.CmdLineOutputName, r.outputName);
        EXPECT_EQ(Settings.FileArgCount, r.fileArgCount);
        EXPECT_EQ(Settings.CmdLineError, r.error);
        EXPECT_EQ(script.Texts(), r.boxes);
        std::vector<std::string> added;
        EXPECT_EQ(AddCommandLineFiles([&added](const std::string& path) { added.push_back(path); }),
                  FileArguments(r.arguments));
        EXPECT_EQ(added, std::vector<std::string>{});
    }
}

// The missing-name box is an error box of the command line like the others.
TEST_F(CommandLineTest, MissingNameBoxDisablesTheWindow)
{
    MessageScript script;
    RecordingWindow window(script);
    ParseCommandLine({"/E", "/o"}, &window);
    ASSERT_EQ(script.Boxes().size(), 1U);
    EXPECT_EQ(script.Boxes()[0].Kind, moj::ui::MsgKind::Error);
    EXPECT_EQ(script.Boxes()[0].Buttons, moj::ui::MsgButtons::Ok);
    EXPECT_EQ(window.log, (std::vector<std::string>{"disable after 0", "enable after 1"}));
    EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
}

// Options act in order; /B resets whatever came before it, and what follows it still applies.
TEST_F(CommandLineTest, OptionsActInOrder)
{
    MessageScript script;

    Settings = Loaded();
    ParseCommandLine({"/Z", "/ma", "/B", "/E", "/p"});
    EXPECT_TRUE(Settings.BatchMode);
    EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
    EXPECT_TRUE(Settings.PreserveTimestamp);
    EXPECT_FALSE(Settings.RemoveCtrlZ);
    EXPECT_EQ(Settings.OutputNewlineCode, nlNone);
    EXPECT_EQ(Settings.EscapeSequence, esBJ);
    EXPECT_TRUE(Settings.ConvWhenExecuted);
    EXPECT_TRUE(Settings.QuitWhenConverted);
    EXPECT_EQ(Settings.ViewerPath, "xdg-open");

    Settings = Loaded();
    ParseCommandLine({"/E", "/B"});
    EXPECT_TRUE(Settings.BatchMode);
    EXPECT_EQ(Settings.OutputKanjiCode, ocShiftJIS);

    // /B also ends an output-to-file given before it.
    Settings = Loaded();
    ParseCommandLine({"/O", "out.txt", "/B", "a.txt"});
    EXPECT_FALSE(Settings.OutputToFile);
    EXPECT_EQ(Settings.CmdLineOutputName, "out.txt");
    EXPECT_EQ(Settings.FileArgCount, 1);

    // The settings file asked for 7-bit EUC with another escape set.
    Settings = Loaded();
    ParseCommandLine({"/J", "/8"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocJIS);
    EXPECT_EQ(Settings.EscapeSequence, esBJ);
    EXPECT_FALSE(Settings.SevenBitMode);

    Settings = Loaded();
    ParseCommandLine({"/nj", "/E"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
    EXPECT_EQ(Settings.EscapeSequence, esKH); // only the JIS options choose escapes

    Settings = Loaded();
    ParseCommandLine({"/nj", "/W", "/IW"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocUTF8);
    EXPECT_EQ(Settings.EscapeSequence, esKH);
    EXPECT_EQ(Settings.InputKanjiCode, kInputUTF8);

    // /B presets Shift-JIS output and detection; UTF-8 after it still applies.
    Settings = Loaded();
    ParseCommandLine({"/W", "/IW", "/B"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocShiftJIS);
    EXPECT_EQ(Settings.InputKanjiCode, 0);
    Settings = Loaded();
    ParseCommandLine({"/B", "/W", "/IW", "/S"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocShiftJIS);
    EXPECT_EQ(Settings.InputKanjiCode, kInputUTF8);
    Settings = Loaded();
    ParseCommandLine({"/B", "/w"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocUTF8);

    EXPECT_TRUE(script.Boxes().empty());
}

// A wrong option does not stop the others: they apply, and CmdLineError keeps the run from
// starting by itself.
TEST_F(CommandLineTest, WrongOptionAmongGoodOnes)
{
    MessageScript script;
    Settings = Loaded();
    ParseCommandLine({"/UE", "/x", "-E", "/u", "a.txt"});
    EXPECT_TRUE(Settings.CmdLineError);
    EXPECT_TRUE(Settings.ConvWhenExecuted);
    EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
    EXPECT_EQ(Settings.OutputNewlineCode, nlLF);
    EXPECT_EQ(Settings.FileArgCount, 1);
    EXPECT_EQ(script.Texts(), std::vector<std::string>{WrongBox("/x")});
}

// A shell that expands a pattern can pass hundreds of names; the count must not wrap to 0,
// which would tell start-up that there is nothing to add.
TEST_F(CommandLineTest, FileCountDoesNotWrap)
{
    for (const uint32_t count : {255U, 256U, 600U}) {
        SCOPED_TRACE(count);
        ParseCommandLine(std::vector<std::string>(count, "a.txt"));
        EXPECT_EQ(Settings.FileArgCount, count);
    }
}

class CommandLineFilesTest : public CommandLineTest {
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        dir_ = RealDir(temp_);
        for (const char* name : {"b.txt", "a.txt", "c.TXT", ".hidden.txt", "note.doc", "\xE6\x97\xA5.txt", "out.txt"})
            moj::test::WriteFile(dir_ + name, "x");
        moj::test::WriteFile(dir_ + "ro.txt", "x");
        ASSERT_EQ(::chmod((dir_ + "ro.txt").c_str(), 0444), 0);
        ASSERT_EQ(::mkdir((dir_ + "sub.txt").c_str(), 0700), 0);
        moj::test::WriteFile(dir_ + "sub.txt/inner.txt", "x");
    }

    std::vector<std::string> InDir(std::initializer_list<const char*> names) const
    {
        std::vector<std::string> paths;
        for (const char* name : names)
            paths.push_back(dir_ + name);
        return paths;
    }

    TempDir temp_;
    std::string dir_; // ends in "/"
};

// Wildcards match in the last component, case and bytes kept; hidden files and directories
// are never found, read-only files are.
TEST_F(CommandLineFilesTest, MatchingFiles)
{
    struct Row {
        const char* pattern;
        std::vector<std::string> found;
    };
    const Row rows[] = {
        {"*.txt", InDir({"a.txt", "b.txt", "out.txt", "ro.txt", "\xE6\x97\xA5.txt"})},
        {"?.txt", InDir({"a.txt", "b.txt", "\xE6\x97\xA5.txt"})}, // one character, not one byte
        {"*.TXT", InDir({"c.TXT"})},
        {"*", InDir({"a.txt", "b.txt", "c.TXT", "note.doc", "out.txt", "ro.txt", "\xE6\x97\xA5.txt"})},
        {"a.txt", InDir({"a.txt"})},
        {"A.TXT", {}},
        {"ro.txt", InDir({"ro.txt"})},
        {"sub.txt", {}},
        {".hidden.txt", {}},
        {".*", {}},
        {"sub.txt/*", InDir({"sub.txt/inner.txt"})},
        {"*/inner.txt", {}}, // no wildcards before the last component
        {"nothing*.xyz", {}},
        {"missing/*.txt", {}},
        {"", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        MessageScript script;
        EXPECT_EQ(Matches(dir_ + r.pattern), r.found);
        EXPECT_TRUE(script.Boxes().empty());
    }
}

// The file arguments, and only they, are expanded against the current directory and searched.
TEST_F(CommandLineFilesTest, AddsTheFilesTheArgumentsName)
{
    MessageScript script;
    ScopedCurrentDir here(dir_ + "sub.txt");
    Settings = Loaded();
    ParseCommandLine({"/O", "../out.txt", "../a.txt", "/E", "..//sub.txt/./../b.txt", "-o", "../c.TXT", "../n?te.*",
        dir_ + "ro.txt", "nothing*", "/x", "inner.txt"});
    EXPECT_EQ(Settings.FileArgCount, 6);
    EXPECT_EQ(Settings.CmdLineOutputName, "../c.TXT");
    EXPECT_EQ(AddedFiles(), InDir({"a.txt", "b.txt", "note.doc", "ro.txt", "sub.txt/inner.txt"}));
    EXPECT_EQ(script.Texts(), std::vector<std::string>{WrongBox("/x")});
}

// ".." after a symbolic link to a directory leads where the kernel goes: to the parent of the
// link's target, not back to the directory that holds the link.
TEST_F(CommandLineFilesTest, DotDotAfterALinkIsTheTargetsParent)
{
    ASSERT_EQ(::mkdir((dir_ + "deep").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ + "deep/er").c_str(), 0700), 0);
    moj::test::WriteFile(dir_ + "deep/a.txt", "x");
    ASSERT_EQ(::symlink("deep/er", (dir_ + "lnk").c_str()), 0);
    MessageScript script;
    ScopedCurrentDir here(dir_);
    ParseCommandLine({"lnk/../a.txt", "lnk/../*.txt"});
    EXPECT_EQ(AddedFiles(), InDir({"deep/a.txt", "deep/a.txt"}));
    EXPECT_TRUE(script.Boxes().empty());
}

// The file list takes the handed paths as its keys without resolving them again, so each must
// already be what FullPath makes of it, whatever links, dots and slashes the argument held.
TEST_F(CommandLineFilesTest, HandsOnFullPaths)
{
    ASSERT_EQ(::mkdir((dir_ + "deep").c_str(), 0700), 0);
    moj::test::WriteFile(dir_ + "deep/d.txt", "x");
    ASSERT_EQ(::symlink("deep", (dir_ + "lnk").c_str()), 0);
    ASSERT_EQ(::symlink(dir_.c_str(), (dir_ + "deep/up").c_str()), 0);
    MessageScript script;
    ScopedCurrentDir here(dir_ + "sub.txt");
    ParseCommandLine({"../lnk/*.txt", "..//lnk/./d.txt", dir_ + "lnk/up/lnk/../a.txt", "./inner.txt", "*.txt", "../lnk/"});
    const std::vector<std::string> added = AddedFiles();
    EXPECT_EQ(added, InDir({"deep/d.txt", "deep/d.txt", "a.txt", "sub.txt/inner.txt", "sub.txt/inner.txt"}));
    for (const std::string& path : added)
        EXPECT_EQ(moj::fs::FullPath(path), path);
    EXPECT_TRUE(script.Boxes().empty());
}

TEST_F(CommandLineFilesTest, OutputOptionBeforeAnOptionLeavesTheFileAnInput)
{
    MessageScript script;
    ScopedCurrentDir here(dir_);
    ParseCommandLine({"/O", "/E", "a.txt"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocEUC);
    EXPECT_EQ(AddedFiles(), InDir({"a.txt"}));
    EXPECT_EQ(script.Texts(), std::vector<std::string>{MissingBox("/O")});
}

TEST_F(CommandLineFilesTest, OutputNameIsNoInput)
{
    MessageScript script;
    ScopedCurrentDir here(dir_);
    ParseCommandLine({"/O", "out.txt", "a.txt", "b.txt"});
    EXPECT_EQ(Settings.FileArgCount, 2);
    EXPECT_EQ(Settings.CmdLineOutputName, "out.txt");
    EXPECT_EQ(AddedFiles(), InDir({"a.txt", "b.txt"}));
    EXPECT_TRUE(script.Boxes().empty());
}

// Arguments of any length and any bytes are options, errors or file names; a name made of high
// bytes reaches the file list byte for byte.
TEST_F(CommandLineFilesTest, ArgumentsOfAnyLengthAndBytes)
{
    std::string highBytes;
    for (int c = 0x80; c <= 0xFF; ++c)
        highBytes += static_cast<char>(c);
    moj::test::WriteFile(dir_ + highBytes, "x");
    const std::string longName(5000, 'a');
    const std::string longPath = std::string(2000, 'd') + "/" + std::string(2999, 'e');
    const std::string longOption = "-" + std::string(4999, 'Q');

    MessageScript script;
    ScopedCurrentDir here(dir_);
    ParseCommandLine({highBytes, longName, "", longPath, longOption, "/" + highBytes, "/O", longName});
    EXPECT_EQ(Settings.FileArgCount, 4);
    EXPECT_EQ(Settings.CmdLineOutputName, longName);
    EXPECT_TRUE(Settings.OutputToFile);
    EXPECT_EQ(script.Texts(), (std::vector<std::string>{WrongBox(longOption), WrongBox("/" + highBytes)}));
    EXPECT_EQ(AddedFiles(), InDir({highBytes.c_str()}));
}

// Names after "--" that look like options or begin with "/" are files; the arguments that
// matched nothing come back as typed.
TEST_F(CommandLineFilesTest, FilesAfterTheEndOfTheOptionsAndWhatMatchedNothing)
{
    moj::test::WriteFile(dir_ + "-o", "x");
    MessageScript script;
    ScopedCurrentDir here(dir_);
    ParseCommandLine({"/O", "out.txt", "missing.txt", "--", "-o", "/E", "nothing*", "sub.txt", dir_ + "a.txt"});
    EXPECT_EQ(Settings.OutputKanjiCode, ocShiftJIS) << "/E after -- is a file";
    std::vector<std::string> added;
    const std::vector<std::string> unmatched
        = AddCommandLineFiles([&added](const std::string& path) { added.push_back(path); });
    EXPECT_EQ(added, InDir({"-o", "a.txt"})) << "\"/E\" is the root's E, which is not there";
    EXPECT_EQ(unmatched, (std::vector<std::string>{"missing.txt", "/E", "nothing*", "sub.txt"}));
    EXPECT_TRUE(script.Boxes().empty());
}

// A name without wildcards is looked up by itself: found in a directory that may be searched
// but not listed, where a pattern finds nothing.
TEST_F(CommandLineFilesTest, ANameIsLookedUpWithoutReadingItsDirectory)
{
    ASSERT_EQ(::mkdir((dir_ + "unlisted").c_str(), 0711), 0);
    moj::test::WriteFile(dir_ + "unlisted/a.txt", "x");
    ASSERT_EQ(::chmod((dir_ + "unlisted/a.txt").c_str(), 0644), 0);
    // Every directory on the way must be searchable by the ordinary user.
    for (std::string dir = dir_ + "unlisted"; dir.size() > 1; dir = dir.substr(0, dir.rfind('/'))) {
        struct stat st{};
        if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 0001) == 0 && st.st_uid == ::geteuid()) {
            ASSERT_EQ(::chmod(dir.c_str(), (st.st_mode & 07777) | 0111), 0) << dir;
        }
    }
    const std::string dir = dir_ + "unlisted/";
    const int code = moj::test::RunAsOrdinaryUser([&dir] {
        int found = 0;
        AddMatchingFiles(dir + "a.txt", [&found, &dir](const std::string& path) { found += path == dir + "a.txt"; });
        int listed = 0;
        AddMatchingFiles(dir + "*.txt", [&listed](const std::string&) { ++listed; });
        return found == 1 && listed == 0 ? 0 : 10 + found * 2 + listed;
    });
    ASSERT_NE(code, moj::test::kCannotDropRoot) << "cannot become an ordinary user";
    EXPECT_EQ(code, 0) << "10 + 2 * found + listed";
}

TEST(FixDriveUncPathTest, DropsADriveInFrontOfANetworkPath)
{
    struct Row {
        const char* path;
        const char* fixed;
    };
    const Row rows[] = {
        {"C:\\\\server\\share\\a.txt", "\\\\server\\share\\a.txt"},
        {"z:\\\\srv\\s\\*.TXT", "\\\\srv\\s\\*.TXT"},
        {"A:\\\\s", "\\\\s"},                   // five characters: the shortest that changes
        {"Z:\\\\\\", "\\\\\\"},
        {"C:\\\\", "C:\\\\"},                   // four characters
        {"C:\\dir\\a.txt", "C:\\dir\\a.txt"}, // one backslash: a drive path
        {"C:/\\\\srv", "C:/\\\\srv"},
        {"C\\\\\\srv", "C\\\\\\srv"},
        {"1:\\\\srv\\a", "1:\\\\srv\\a"},
        {"@:\\\\srv\\a", "@:\\\\srv\\a"}, // the characters either side of the letters
        {"[:\\\\srv\\a", "[:\\\\srv\\a"},
        {"`:\\\\srv\\a", "`:\\\\srv\\a"},
        {"{:\\\\srv\\a", "{:\\\\srv\\a"},
        {"\xC3:\\\\srv\\a", "\xC3:\\\\srv\\a"},
        {"\\\\srv\\share\\a", "\\\\srv\\share\\a"},
        {"/home/u/a.txt", "/home/u/a.txt"},
        {"", ""},
    };
    for (const Row& r : rows) {
        std::string path = r.path;
        FixDriveUncPath(path);
        EXPECT_EQ(path, r.fixed) << r.path;
    }
}

} // namespace
