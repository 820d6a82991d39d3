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
    const Row rows[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x8E, true},
        {0x9F, true}, {0xA0, false}, {0xA1, false}, {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true},
        {0xFD, false}, {0xFF, false}};
    for (const Row r : rows)
        EXPECT_EQ(IsLeadByte(r.b), r.lead) << std::hex << int(r.b);
}

TEST(SpacesTest, GivesThatManyBlanks)
{
    for (const int n : {0, 1, 14, 255}) {
        const std::string s = Spaces(n);
        EXPECT_EQ(s.size(), static_cast<size_t>(n));
        EXPECT_EQ(s.find_first_not_of(' '), std::string::npos);
    }
}

struct FoldCase {
    std::string name;
    std::string text;
    std::string upper;
    std::string lower;
};

void PrintTo(const FoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaseFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CaseFoldTest, FoldsOnlySingleByteLetters)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(ToHex(UpperCaseDBCS(c.text)), ToHex(c.upper));
    EXPECT_EQ(ToHex(LowerCaseDBCS(c.text)), ToHex(c.lower));
}

INSTANTIATE_TEST_SUITE_P(Text, CaseFoldTest,
    ::testing::Values(FoldCase{"Empty", "", "", ""},
        FoldCase{"LetterEdges", "@AZ[`az{", "@AZ[`AZ{", "@az[`az{"},
        // The second byte 61 of 82 61 stays lower case.
        FoldCase{"SecondByteLowerLetter", "abc\x82\x61" "d", "ABC\x82\x61" "D", "abc\x82\x61" "d"},
        FoldCase{"SecondByteUpperLetter", "\x83\x41Z", "\x83\x41Z", "\x83\x41z"},
        FoldCase{"FullWidthA", "\x82\x60", "\x82\x60", "\x82\x60"},
        FoldCase{"LeadE0AndFc", "\xE0\x61\xFC\x5A", "\xE0\x61\xFC\x5A", "\xE0\x61\xFC\x5A"},
        // Half-width katakana and the bytes around the lead ranges are single bytes.
        FoldCase{"KanaThenLetter", "\xB1" "a\xA0" "b\x80" "c\xFD" "d", "\xB1" "A\xA0" "B\x80" "C\xFD" "D",
            "\xB1" "a\xA0" "b\x80" "c\xFD" "d"},
        FoldCase{"LoneLeadAtEnd", "ab\x82", "AB\x82", "ab\x82"},
        FoldCase{"SecondByteIsLead", "\x81\x81" "a", "\x81\x81" "A", "\x81\x81" "a"}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

TEST(ClampOrZeroTest, OutOfRangeBecomesZero)
{
    struct Row {
        int16_t value, lo, hi, result;
    };
    const Row rows[] = {{5, 0, 3, 0}, {-1, 0, 3, 0}, {3, 0, 3, 3}, {0, 0, 3, 0}, {1, 1, 2, 1}, {2, 1, 2, 2},
        {3, 1, 2, 0}, {-32768, -32768, 32767, -32768}, {32767, 0, 1, 0}};
    for (const Row r : rows) {
        int16_t v = r.value;
        ClampOrZero(v, r.lo, r.hi);
        EXPECT_EQ(v, r.result) << r.value << " in " << r.lo << ".." << r.hi;
    }
}

TEST(NormalizeFileNameTest, DropsOneDotAndLowerCases)
{
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {{"C:\\DOC\\README.", "c:\\doc\\readme"}, {"x..", "x."}, {".", ""}, {"", ""},
        {"/Home/A.TXT", "/home/a.txt"}, {"\x83\x41" "B.", "\x83\x41" "b"}, {"\x95\x5C.", "\x95\x5C"}};
    for (const Row& r : rows) {
        std::string name = r.in;
        NormalizeFileName(name);
        EXPECT_EQ(ToHex(name), ToHex(r.out)) << r.in;
    }
}

TEST(NormalizeDirTest, TrimsAndEndsInSlash)
{
    struct Row {
        std::string in, out;
    };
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
    ScopedEnvironment env({"PATH=/bin", "TEMPDIR=X", "TEMP=/Var/Tmp", "Mixed=a=b", "EMPTY="});
    std::string value = "stale";
    EXPECT_TRUE(GetEnvVar("temp", value));
    EXPECT_EQ(value, "/Var/Tmp");
    EXPECT_TRUE(GetEnvVar("MIXED", value));
    EXPECT_EQ(value, "a=b");
    EXPECT_TRUE(GetEnvVar("empty", value));
    EXPECT_EQ(value, "");
    value = "stale";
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

// --- Temporary names ------------------------------------------------------------------------

TEST(TempNameTest, Format)
{
    struct Row {
        std::string prefix, dir;
        int number;
        std::string name;
    };
    const Row rows[] = {
        {"MJ", "/tmp/x/", 42, "/tmp/x/~MJ00042.TMP"},
        {"MJ", "/tmp/x/", 0, "/tmp/x/~MJ00000.TMP"},
        {"MJ", "/tmp/x/", 99999, "/tmp/x/~MJ99999.TMP"},
        {"MJ", "", 4711, "~MJ04711.TMP"},
        {"ABC", "/d/", 1, "/d/~AB00001.TMP"},
        {"M", "/d/", 1, "/d/~M00001.TMP"},
        {"", "/d/", 1, "/d/~00001.TMP"},
    };
    for (const Row& r : rows) {
        std::string name = "stale";
        FormatTempName(r.prefix, r.dir, r.number, name);
        EXPECT_EQ(name, r.name);
    }
}

bool LooksLikeTempName(const std::string& name, const std::string& dir)
{
    if (name.size() != dir.size() + 12 || name.compare(0, dir.size(), dir) != 0)
        return false;
    const std::string rest = name.substr(dir.size());
    if (rest.compare(0, 3, "~MJ") != 0 || rest.compare(8, 4, ".TMP") != 0)
        return false;
    return rest.find_first_not_of("0123456789", 3) == 8;
}

TEST(TempNameTest, MakesAFreeNameInTheDirectory)
{
    TempDir dir;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string name;
        MakeTempName("MJX", dir.Path(), name);
        EXPECT_TRUE(LooksLikeTempName(name, dir.Path())) << name;
        EXPECT_FALSE(FileExists(name));
        seen.insert(name);
        WriteFile(name, "taken");
    }
    EXPECT_GT(seen.size(), 1u) << "the numbers are drawn, not fixed";
}

class TakenNamesTest : public ::testing::Test {
protected:
    // The 16 names a seeded generator will offer, all different.
    std::vector<std::string> DrawSixteen(uint32_t& seed)
    {
        for (;; ++seed) {
            SeedTempNames(seed);
            std::vector<std::string> names;
            std::set<int> numbers;
            for (int i = 0; i < 16; ++i) {
                const int n = NextTempNumber();
                EXPECT_GE(n, 0);
                EXPECT_LE(n, 99999);
                numbers.insert(n);
                std::string name;
                FormatTempName("MJ", dir.Path(), n, name);
                names.push_back(name);
            }
            if (numbers.size() == 16)
                return names;
        }
    }

    // Taken names are files, a directory and a dangling symbolic link.
    void Take(const std::string& name, int i)
    {
        if (i == 3)
            ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        else if (i == 7)
            ASSERT_EQ(::symlink("/nonexistent/target", name.c_str()), 0);
        else
            WriteFile(name, "taken");
    }

    TempDir dir;
};

TEST_F(TakenNamesTest, SixteenthTryIsTheLast)
{
    uint32_t seed = 1;
    const std::vector<std::string> names = DrawSixteen(seed);
    for (int i = 0; i < 15; ++i)
        Take(names[i], i);
    SeedTempNames(seed);
    std::string name;
    MakeTempName("MJ", dir.Path(), name);
    EXPECT_EQ(name, names[15]);
}

TEST_F(TakenNamesTest, SixteenTakenNamesFail)
{
    uint32_t seed = 1;
    const std::vector<std::string> names = DrawSixteen(seed);
    for (int i = 0; i < 16; ++i)
        Take(names[i], i);
    SeedTempNames(seed);
    std::string name;
    try {
        MakeTempName("MJ", dir.Path(), name);
        ADD_FAILURE() << "no error after 16 taken names; got " << name;
    } catch (const EMOJError& e) {
        EXPECT_EQ(e.Message(), "テンポラリファイルを作成できません");
    }
}

} // namespace
