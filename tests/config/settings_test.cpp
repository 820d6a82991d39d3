/*
 * Checks the conversion settings record and the choice of GUI style from the system kind. One pair
 * of tests compares a fresh record with its zero state, then changes a record throughout, runs the
 * batch preset on it and sorts the fields into those the preset sets and those it keeps. The style
 * tests go through a process-wide override of the system values, which a scoped object installs
 * and removes, so a row's Windows directory cannot leak into the next row or test.
 */
#include "config/os_kind.h"
#include "vocabulary/settings.h"

#include "platform/sys/system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The record at program start: every number 0, every flag off, every string empty.
TEST(SettingsTest, StartsZeroFilled)
{
    const TConvSettings s{};
    EXPECT_EQ(s.InputKanjiCode, 0);
    EXPECT_EQ(s.OutputKanjiCode, ocShiftJIS);
    EXPECT_EQ(s.EscapeSequence, esBJ);
    EXPECT_EQ(s.OutputNewlineCode, nlNone);
    EXPECT_EQ(s.WayToOverwrite, 0);
    EXPECT_EQ(s.GUIStyle, 0);
    EXPECT_EQ(s.FileArgCount, 0);
    EXPECT_EQ(s.OsKind, osWin31);
    for (const bool flag : {s.SevenBitMode, s.RemoveCtrlZ, s.PreserveTimestamp, s.ConvWhenExecuted, s.ConvWhenSelected,
             s.ConvWhenDropped, s.QuitWhenConverted, s.ForceNewlineConv, s.OutputToFile, s.BatchMode, s.CmdLineError})
        EXPECT_FALSE(flag);
    for (const std::string* text : {&s.ViewerPath, &s.ViewerCmdLineOption, &s.TempDir, &s.LastDir, &s.OutputFileName,
             &s.CmdLineOutputName})
        EXPECT_TRUE(text->empty());
}

// Every field off its start value, so that the preset shows what it sets and what it keeps.
TConvSettings EverythingChanged()
{
    // Flags that the preset turns on (ConvWhenExecuted, QuitWhenConverted, BatchMode) start as
    // false here, and those it turns off start as true. A value equal to the preset's would let
    // the test pass even if the preset skipped that field.
    TConvSettings s;
    s.InputKanjiCode = 3;
    s.OutputKanjiCode = ocJIS;
    s.EscapeSequence = esKH;
    s.OutputNewlineCode = nlCR;
    s.SevenBitMode = true;
    s.RemoveCtrlZ = true;
    s.PreserveTimestamp = true;
    s.WayToOverwrite = 1;
    s.ViewerPath = "/usr/bin/less";
    s.ViewerCmdLineOption = "-N";
    s.ConvWhenExecuted = false;
    s.ConvWhenSelected = true;
    s.ConvWhenDropped = true;
    s.QuitWhenConverted = false;
    s.ForceNewlineConv = true;
    s.TempDir = "/var/tmp/";
    s.GUIStyle = 2;
    s.LastDir = "/home/u/docs";
    s.OutputToFile = true;
    s.OutputFileName = "/home/u/all.txt";
    s.CmdLineOutputName = "all.txt";
    s.FileArgCount = 7;
    s.BatchMode = false;
    s.CmdLineError = true;
    s.OsKind = osWinNT;
    s.UnicodeMapping = 2;
    s.UnconvertibleChars = 1;
    s.WriteUtf8Bom = true;
    return s;
}

TEST(SettingsTest, ResetForBatchPresetsAQuietShiftJisRun)
{
    // Works on a changed record, since on a fresh one most of the zero results below would hold
    // without any reset.
    TConvSettings s = EverythingChanged();
    ResetForBatch(s);
    EXPECT_TRUE(s.BatchMode);
    EXPECT_FALSE(s.OutputToFile);
    EXPECT_EQ(s.InputKanjiCode, 0);
    EXPECT_EQ(s.OutputKanjiCode, ocShiftJIS);
    EXPECT_EQ(s.EscapeSequence, esBJ);
    EXPECT_EQ(s.OutputNewlineCode, nlNone);
    EXPECT_FALSE(s.SevenBitMode);
    EXPECT_FALSE(s.RemoveCtrlZ);
    EXPECT_FALSE(s.PreserveTimestamp);
    EXPECT_EQ(s.WayToOverwrite, 0);
    EXPECT_TRUE(s.ConvWhenExecuted);
    EXPECT_FALSE(s.ConvWhenSelected);
    EXPECT_FALSE(s.ConvWhenDropped);
    EXPECT_TRUE(s.QuitWhenConverted);
    EXPECT_FALSE(s.ForceNewlineConv);
    EXPECT_EQ(s.UnicodeMapping, 0);
    EXPECT_EQ(s.UnconvertibleChars, 0);
    EXPECT_FALSE(s.WriteUtf8Bom);

    // Left alone.
    const TConvSettings before = EverythingChanged();
    EXPECT_EQ(s.ViewerPath, before.ViewerPath);
    EXPECT_EQ(s.ViewerCmdLineOption, before.ViewerCmdLineOption);
    EXPECT_EQ(s.TempDir, before.TempDir);
    EXPECT_EQ(s.GUIStyle, before.GUIStyle);
    EXPECT_EQ(s.LastDir, before.LastDir);
    EXPECT_EQ(s.OutputFileName, before.OutputFileName);
    EXPECT_EQ(s.CmdLineOutputName, before.CmdLineOutputName);
    EXPECT_EQ(s.FileArgCount, before.FileArgCount);
    EXPECT_EQ(s.CmdLineError, before.CmdLineError);
    EXPECT_EQ(s.OsKind, before.OsKind);
}

// Restores the host's system values when a test ends.
class ScopedSystemInfo {
public:
    // The override receives the address of info_, not a temporary, so the values stay valid as
    // long as this object lives. Copying is deleted because a copy's destructor would end the
    // override while the first object still needs it.
    explicit ScopedSystemInfo(std::optional<std::string> windowsDir)
        : info_{0x0A03, moj::sys::kEnhancedModeFlag | moj::sys::kNtFlag, std::move(windowsDir)}
    {
        moj::sys::OverrideSystemInfo(&info_);
    }
    ~ScopedSystemInfo() { moj::sys::OverrideSystemInfo(nullptr); }
    ScopedSystemInfo(const ScopedSystemInfo&) = delete;
    ScopedSystemInfo& operator=(const ScopedSystemInfo&) = delete;

private:
    moj::sys::SystemInfo info_;
};

// Only osWinNT looks at the directory: a 3 directly followed by a 5 anywhere in it gives style 1,
// so D:\NT35\SYSTEM gives 1 but C:\W3 5 gives 2. osWin95 gives 2 even with C:\WINNT35, and osWin31
// and osUnsupported give 1.
TEST(DefaultGuiStyleTest, ByKindAndWindowsDirectory)
{
    struct Row {
        TOsKind kind;
        std::optional<std::string> windowsDir;
        uint8_t style;
    };
    const Row rows[] = {
        {osWin31, std::nullopt, 1},
        {osWin31, "C:\\WINNT", 1},
        {osWin95, std::nullopt, 2},
        {osWin95, "C:\\WINNT35", 2},
        {osUnsupported, "C:\\WINNT", 1},
        {osWinNT, "C:\\WINNT35", 1},
        {osWinNT, "C:\\WINNT", 2},
        {osWinNT, "D:\\NT35\\SYSTEM", 1},
        {osWinNT, "C:\\W3 5", 2},
        {osWinNT, "", 2},
        {osWinNT, std::nullopt, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int(r.kind) << ", directory " << r.windowsDir.value_or("(none)"));
        // Lives for one pass of the loop, so the host's values are back before the next row
        // installs its own.
        ScopedSystemInfo system(r.windowsDir);
        EXPECT_EQ(DefaultGuiStyle(r.kind), r.style);
    }
}

// This host has no Windows directory: an NT kind gets the flat style.
TEST(DefaultGuiStyleTest, HostHasNoWindowsDirectory)
{
    moj::sys::OverrideSystemInfo(nullptr);
    EXPECT_FALSE(moj::sys::WindowsDirectory().has_value());
    EXPECT_EQ(DefaultGuiStyle(osWinNT), 2);
    EXPECT_EQ(DefaultGuiStyle(osWin31), 1);
}

} // namespace
