/*
 * Checks what the program is told about its system: version word, mode flags, Windows directory,
 * environment and temporary folder. The reported system values can be replaced through
 * OverrideSystemInfo and come back with a null pointer, which the fixture passes after each test.
 * The environment is read through Entries, which makes a copy and so must be called again after a
 * change.
 */
#include "platform/sys/system.h"

#include "platform/fs/file_system.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sys = moj::sys;

namespace {

class SystemTest : public ::testing::Test {
protected:
    // Runs also when an ASSERT has left the test early, so no override reaches the next test.
    void TearDown() override { sys::OverrideSystemInfo(nullptr); }
};

// Version 3.10 in enhanced mode and without the NT flag: the start-up check then finds a
// system on which every overwrite method works.
TEST_F(SystemTest, HostReportsWindows310EnhancedWithoutNt)
{
    const uint16_t version = sys::VersionWord();
    EXPECT_EQ(version & 0xFF, 3) << "major number in the low byte";
    EXPECT_EQ(version >> 8, 10) << "minor number in the high byte";
    EXPECT_EQ(version, 0x0A03);
    EXPECT_NE(sys::SystemFlags() & sys::kEnhancedModeFlag, 0);
    EXPECT_EQ(sys::SystemFlags() & sys::kNtFlag, 0);
    EXPECT_FALSE(sys::WindowsDirectory().has_value());

    const sys::SystemInfo host = sys::HostSystemInfo();
    EXPECT_EQ(host.VersionWord, version);
    EXPECT_EQ(host.Flags, sys::SystemFlags());
    EXPECT_FALSE(host.WindowsDir.has_value());
}

TEST_F(SystemTest, OverrideReplacesTheReportedValuesUntilRestored)
{
    struct Row {
        const char* name;
        sys::SystemInfo info;
    };
    // 0x5F03 has 95 in the high byte and 3 in the low byte, thus version 3.95. The rows follow one
    // another with no reset between, so each override must replace the one before.
    const Row rows[] = {
        {"Windows 95", {0x5F03, sys::kEnhancedModeFlag, "C:\\WINDOWS"}},
        {"Windows NT", {0x0A03, static_cast<uint16_t>(sys::kEnhancedModeFlag | sys::kNtFlag), "C:\\WINNT"}},
        {"standard mode", {0x0003, 0, std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys::OverrideSystemInfo(&row.info);
        EXPECT_EQ(sys::VersionWord(), row.info.VersionWord);
        EXPECT_EQ(sys::SystemFlags(), row.info.Flags);
        EXPECT_EQ(sys::WindowsDirectory(), row.info.WindowsDir);
    }
    sys::OverrideSystemInfo(nullptr);
    EXPECT_EQ(sys::VersionWord(), 0x0A03);
    EXPECT_EQ(sys::SystemFlags(), sys::kEnhancedModeFlag);
    EXPECT_FALSE(sys::WindowsDirectory().has_value());
}

std::vector<std::string> Entries()
{
    std::vector<std::string> entries;
    // The block ends with a null pointer. Each string is copied, so later changes to the
    // environment do not touch the list.
    for (const char* const* p = sys::EnvironmentBlock(); *p != nullptr; ++p)
        entries.emplace_back(*p);
    return entries;
}

bool Holds(const std::vector<std::string>& entries, const std::string& entry)
{
    for (const std::string& e : entries)
        if (e == entry)
            return true;
    return false;
}

// The block is the live environment: a variable set or removed now shows at once.
TEST_F(SystemTest, EnvironmentBlockIsTheProcessEnvironment)
{
    // The value has an equals sign of its own; only the first one in the entry ends the name.
    ASSERT_EQ(::setenv("MOJ_SYSTEM_TEST", "a b=c", 1), 0);
    std::vector<std::string> entries = Entries();
    EXPECT_TRUE(Holds(entries, "MOJ_SYSTEM_TEST=a b=c"));
    for (const std::string& e : entries)
        EXPECT_NE(e.find('='), std::string::npos) << e;

    ASSERT_EQ(::unsetenv("MOJ_SYSTEM_TEST"), 0);
    entries = Entries();
    // rfind with position 0 tests only the start of the entry, so the same text inside another
    // variable's value does not count.
    for (const std::string& e : entries)
        EXPECT_NE(e.rfind("MOJ_SYSTEM_TEST=", 0), 0u) << "removed variable still listed";
}

TEST_F(SystemTest, TempRootIsAnExistingDirectoryReadyForAName)
{
    const std::string root = sys::kTempRoot;
    EXPECT_EQ(root, "/tmp/");
    moj::fs::FileInfo info;
    ASSERT_EQ(moj::fs::Stat(root.c_str(), info), 0);
    EXPECT_EQ(info.Kind, moj::fs::FileKind::Directory);
    // The root ends in a slash, so a name is simply appended: "/tmp/" and "x.TMP" give
    // "/tmp/x.TMP", whose folder is "/tmp/" again.
    const std::string name = root + "x.TMP";
    EXPECT_EQ(moj::fs::DirectoryOf(name), root);
}

} // namespace
