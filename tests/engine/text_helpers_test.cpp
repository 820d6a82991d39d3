/*
 * Checks the small text helpers: telling Shift-JIS lead bytes, upper-casing without touching
 * double-byte characters, completing directory names and reading the environment. The first three
 * are pure functions run over tables of input and expected result, compared as hex where raw bytes
 * would not print. The environment tests set up a whole environment of their own before each
 * lookup, so what the machine has set does not matter. DefaultTempDir is checked last, over the
 * same kind of made-up environment.
 */
#include "engine/text_helpers.h"

#include "engine/errors.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace moj::test;

namespace {

TEST(IsLeadByteTest, RangeEdges)
{
    struct Row {
        uint8_t b;
        bool lead;
    };
    // Lead bytes are 81 to 9F and E0 to FC. The rows take both ends of each range and the bytes
    // just outside, and A1 to DF in between are single-byte katakana.
    const Row rows[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x8E, true},
        {0x9F, true}, {0xA0, false}, {0xA1, false}, {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true},
        {0xFD, false}, {0xFF, false}};
    // The byte is cast to int because a uint8_t would be streamed as a character, not as a number.
    for (const Row r : rows)
        EXPECT_EQ(IsLeadByte(r.b), r.lead) << std::hex << int(r.b);
}

struct FoldCase {
    std::string name;
    std::string text;
    std::string upper;
};

// GoogleTest finds this by argument lookup, so it must stay in FoldCase's namespace. Without it
// the parameter would be printed in a generic form instead of by its name.
void PrintTo(const FoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaseFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CaseFoldTest, FoldsOnlySingleByteLetters)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(ToHex(UpperCaseDBCS(c.text)), ToHex(c.upper));
}

// The literals are split after some hex escapes because an escape takes in every hex digit that
// follows: "\x61d" would be one escape, not 61 and the letter d. The names become part of the test
// names, so they may hold only letters and digits and must differ. A lead byte with nothing after
// it is kept as it is.
INSTANTIATE_TEST_SUITE_P(Text, CaseFoldTest,
    ::testing::Values(FoldCase{"Empty", "", ""},
        FoldCase{"LetterEdges", "@AZ[`az{", "@AZ[`AZ{"},
        // The second byte 61 of 82 61 stays lower case.
        FoldCase{"SecondByteLowerLetter", "abc\x82\x61" "d", "ABC\x82\x61" "D"},
        FoldCase{"SecondByteUpperLetter", "\x83\x41Z", "\x83\x41Z"},
        FoldCase{"FullWidthA", "\x82\x60", "\x82\x60"},
        FoldCase{"LeadE0AndFc", "\xE0\x61\xFC\x5A", "\xE0\x61\xFC\x5A"},
        // Half-width katakana and the bytes around the lead ranges are single bytes.
        FoldCase{"KanaThenLetter", "\xB1" "a\xA0" "b\x80" "c\xFD" "d", "\xB1" "A\xA0" "B\x80" "C\xFD" "D"},
        FoldCase{"LoneLeadAtEnd", "ab\x82", "AB\x82"},
        FoldCase{"SecondByteIsLead", "\x81\x81" "a", "\x81\x81" "A"}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

TEST(NormalizeDirTest, TrimsAndEndsInSlash)
{
    struct Row {
        std::string in, out;
    };
    // Blanks go first, then a slash is added if none is there. Nothing but blanks gives an empty
    // string, not "/", which would name the root.
    const Row rows[] = {
        {"  /tmp/x  ", "/tmp/x/"},
        {"/tmp/x/", "/tmp/x/"},
        {"", ""},
        {"    ", ""},
        {" /my dir ", "/my dir/"},
        {"/", "/"},
        {"rel", "rel/"},
        // A backslash is no separator here, and a Shift-JIS character whose second byte is 5C
        // is no backslash either way.
        {"/x/\x95\x5C", "/x/\x95\x5C/"},
        {"/x\\", "/x\\/"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ToHex(NormalizeDir(r.in)), ToHex(r.out)) << '"' << r.in << '"';
}

// --- Environment ----------------------------------------------------------------------------

TEST(GetEnvVarTest, IgnoresCaseOfTheName)
{
    // TEMPDIR stands before TEMP, so a lookup that matched only the start of a name would return
    // X. The value of Mixed has an = of its own: the name ends at the first one.
    ScopedEnvironment env({"PATH=/bin", "TEMPDIR=X", "TEMP=/Var/Tmp", "Mixed=a=b", "EMPTY="});
    std::string value = "stale";
    EXPECT_TRUE(GetEnvVar("temp", value));
    EXPECT_EQ(value, "/Var/Tmp");
    EXPECT_TRUE(GetEnvVar("MIXED", value));
    EXPECT_EQ(value, "a=b");
    EXPECT_TRUE(GetEnvVar("empty", value));
    EXPECT_EQ(value, "");
    // A failed lookup must empty the value, so it is filled with something old before each one.
    value = "stale";
    // TEMPD lies between two names that exist: longer than TEMP and shorter than TEMPDIR, and
    // equal to neither.
    EXPECT_FALSE(GetEnvVar("TEMPD", value));
    EXPECT_EQ(value, "");
    value = "stale";
    EXPECT_FALSE(GetEnvVar("TMP", value));
    EXPECT_EQ(value, "");
}

TEST(GetEnvVarTest, PrefixOfAnotherNameDoesNotMatch)
{
    ScopedEnvironment env({"TEMPDIR=X"});
    std::string value;
    EXPECT_FALSE(GetEnvVar("TEMP", value));
}

TEST(GetEnvVarTest, FirstEntryWins)
{
    ScopedEnvironment env({"temp=/first", "TEMP=/second"});
    std::string value;
    EXPECT_TRUE(GetEnvVar("Temp", value));
    EXPECT_EQ(value, "/first");
}

TEST(DefaultTempDirTest, TempThenTmpThenTmpdirThenRoot)
{
    struct Row {
        std::vector<std::string> env;
        std::string dir;
    };
    // The order of the names decides, not their order in the environment: the first row lists
    // TMPDIR first and still gets /a from TEMP. A variable's value comes back as it stands, with
    // no slash added; only the fallback ends in one. An empty TEMP ends the search, so /b is not
    // reached.
    const std::vector<Row> rows = {
        {{"TMPDIR=/c", "TMP=/b", "TEMP=/a"}, "/a"},
        {{"TMPDIR=/c", "TMP=/b"}, "/b"},
        {{"TMPDIR=/c"}, "/c"},
        {{"HOME=/home/u"}, "/tmp/"},
        {{}, "/tmp/"},
        {{"tmp=/lower"}, "/lower"},
        // A variable that is present but empty is found.
        {{"TEMP=", "TMP=/b"}, ""},
    };
    for (const Row& r : rows) {
        std::string label;
        for (const std::string& e : r.env)
            label += e + " ";
        SCOPED_TRACE(label);
        ScopedEnvironment env(r.env);
        const std::string dir = DefaultTempDir();
        EXPECT_EQ(dir, r.dir);
    }
}

} // namespace
