// The converters from UTF-8 against glibc's iconv and nkf: the man-page corpus in UTF-8, and
// generated text of every JIS X 0208 character and of every CP932 character, through the file
// job as a user's run would take them; the characters where MOJ writes something else on
// purpose; and the count of replacements in ill-formed bytes against Python's decoder.

#include "engine/conv_engine.h"
#include "vocabulary/mojfile.h"
#include "oracle/oracle_corpus.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace moj::test;

bool HaveTool(const char* tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

class Utf8Oracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (HaveTool("iconv"))
            return;
        if (UnderCi())
            FAIL() << "iconv is missing";
        GTEST_SKIP() << "iconv is missing";
    }

    // Converts the file at path through the file job (automatic detection, output to a new
    // file) and returns the output, after checking that it was read as UTF-8.
    std::string Convert(const std::string& path, TOutputCode to, uint8_t escape = esBJ)
    {
        TConvSettings settings;
        settings.OutputToFile = true;
        settings.OutputKanjiCode = to;
        settings.EscapeSequence = escape;
        TMOJFile output;
        output.Path = dir / ("out" + std::to_string(++outputs));
        output.FileName = "out";
        output.Conversion = kNoOutputCode;
        TMOJFile input;
        input.Path = path;
        input.FileName = "in";
        TConvEngine engine;
        engine.AllocBuffers();
        engine.UseSettings(settings);
        RunConvertJob(engine, input, &output);
        EXPECT_EQ(input.State, fsConverted) << path << " (reason " << int(input.Reason) << ")";
        EXPECT_EQ(input.Conversion, to * 16 + kcUTF8) << path;
        return ReadFile(output.Path);
    }

    // iconv's rendering of the file at path into code.
    std::string Iconv(const std::string& path, const char* code)
    {
        const std::string out = dir / ("iconv" + std::to_string(++outputs));
        EXPECT_TRUE(Shell("iconv -f UTF-8 -t " + std::string(code) + " '" + path + "' > '" + out + "'")) << code;
        return ReadFile(out);
    }

    // The UTF-8 of legacy text written to a file, as iconv decodes it from code (-c: what it
    // cannot decode is left out); the path of the UTF-8 file.
    std::string Decoded(const std::string& legacy, const char* code)
    {
        const std::string in = dir / "legacy";
        const std::string out = dir / ("utf8-" + std::string(code));
        WriteFile(in, legacy);
        Shell("iconv -c -f " + std::string(code) + " -t UTF-8 '" + in + "' > '" + out + "'"); // -c: exits 1
        EXPECT_GT(std::filesystem::file_size(out), 10000u) << code;
        return out;
    }

    TempDir dir;
    int outputs = 0;
};

// Every code of JIS X 0208's 84 rows as EUC, one row a line; iconv keeps the assigned ones.
std::string EveryJisX0208Code()
{
    std::string text;
    for (int row = 1; row <= 84; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            text += static_cast<char>(0xA0 + row);
            text += static_cast<char>(0xA0 + cell);
        }
        text += '\n';
    }
    return text;
}

// Every code of CP932's 120 two-byte rows, NEC's, IBM's and the user-defined area's among
// them, one row a line.
std::string EveryCp932Code()
{
    std::string text;
    for (int row = 1; row <= 120; ++row) {
        const int li = (row - 1) / 2;
        const int lead = li < 31 ? 0x81 + li : 0xC1 + li;
        for (int cell = 1; cell <= 94; ++cell) {
            const int t = (row - 1) % 2 * 94 + cell - 1;
            text += static_cast<char>(lead);
            text += static_cast<char>(t < 0x3F ? 0x40 + t : 0x41 + t);
        }
        text += '\n';
    }
    return text;
}

// Every JIS X 0208 character, as EUC-JP reads it, goes to each code as iconv writes it: to
// CP932, to EUC-JP, and to ISO-2022-JP with the escape set ESC $ B / ESC ( B.
TEST_F(Utf8Oracle, EveryJisX0208CharacterAsIconvWritesIt)
{
    const std::string path = Decoded(EveryJisX0208Code(), "EUC-JP");
    EXPECT_TRUE(SameBytes(Convert(path, ocShiftJIS), Iconv(path, "CP932")));
    EXPECT_TRUE(SameBytes(Convert(path, ocEUC), Iconv(path, "EUC-JP")));
    EXPECT_TRUE(SameBytes(Convert(path, ocJIS, esBB), Iconv(path, "ISO-2022-JP")));
}

// Every CP932 character, as CP932 reads it (NEC row 13, the NEC-selected and IBM extensions
// and the user-defined area included), goes to Shift-JIS as iconv writes it.
TEST_F(Utf8Oracle, EveryCp932CharacterAsIconvWritesIt)
{
    const std::string path = Decoded(EveryCp932Code(), "CP932");
    EXPECT_TRUE(SameBytes(Convert(path, ocShiftJIS), Iconv(path, "CP932")));
}

// Where MOJ writes another code than iconv, on purpose: EUC takes the CP932 form of the
// characters CP932 and JIS read differently as the JIS form, and an IBM extension that JIS X
// 0212 also holds in its NEC-selected form, as Shift-JIS text converted to EUC has it, where
// EUC-JP writes JIS X 0212 or nothing; MOJ makes no best fit of ¥ and ‾ into the bytes of
// ASCII, and takes the JIS form of the dash.
TEST_F(Utf8Oracle, CharactersWrittenOtherwiseThanIconvOnPurpose)
{
    struct Row {
        const char* character;
        const char* utf8;
        TOutputCode to;
        const char* iconvCode;
        const char* moj;   // hex; empty: unconvertible
        const char* iconv; // hex; empty: iconv refuses it
    };
    const Row rows[] = {
        {"～ U+FF5E", "EF BD 9E", ocEUC, "EUC-JP", "A1 C1", "8F A2 B7"},
        {"∥ U+2225", "E2 88 A5", ocEUC, "EUC-JP", "A1 C2", ""},
        {"－ U+FF0D", "EF BC 8D", ocEUC, "EUC-JP", "A1 DD", ""},
        {"￠ U+FFE0", "EF BF A0", ocEUC, "EUC-JP", "A1 F1", ""},
        {"￡ U+FFE1", "EF BF A1", ocEUC, "EUC-JP", "A1 F2", ""},
        {"￢ U+FFE2", "EF BF A2", ocEUC, "EUC-JP", "A2 CC", ""},
        {"纊 U+7E8A", "E7 BA 8A", ocEUC, "EUC-JP", "F9 A1", "8F D4 E3"},
        {"丨 U+4E28", "E4 B8 A8", ocEUC, "EUC-JP", "F9 AD", "8F B0 A9"},
        {"— U+2014", "E2 80 94", ocEUC, "EUC-JP", "A1 BD", ""},
        {"¥ U+00A5", "C2 A5", ocShiftJIS, "CP932", "", "5C"},
        {"‾ U+203E", "E2 80 BE", ocShiftJIS, "CP932", "", "7E"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.character);
        const std::string path = dir / "char";
        WriteFile(path, Hex(r.utf8));
        const ConverterOutcome moj = RunConverterOutcome({kcUTF8, r.to}, Hex(r.utf8));
        if (*r.moj == '\0') {
            EXPECT_EQ(moj.Stop, srUnconvertibleChar);
        } else {
            EXPECT_EQ(moj.Stop, srNone);
            EXPECT_EQ(ToHex(moj.Output), ToHex(Hex(r.moj)));
        }
        const std::string out = dir / "iconv-char";
        const bool converted = Shell("iconv -f UTF-8 -t " + std::string(r.iconvCode) + " '" + path + "' > '" + out + "' 2>/dev/null");
        EXPECT_EQ(converted, *r.iconv != '\0');
        if (converted) {
            EXPECT_EQ(ToHex(ReadFile(out)), ToHex(Hex(r.iconv)));
        }
    }
}

// The man pages in UTF-8 go to Shift-JIS as iconv -t CP932 and nkf -W -s write them, and are
// the corpus's Shift-JIS, EUC and JIS (ESC $ B / ESC ( B) texts, which iconv and nkf made.
TEST_F(Utf8Oracle, CorpusAsIconvAndNkfWriteIt)
{
    const std::string dirOf = CompleteCorpusDir();
    MOJ_REQUIRE_CORPUS(dirOf);
    const std::string utf8 = dir / "utf8.txt";
    std::filesystem::copy_file(dirOf + "/utf8.txt", utf8);
    const std::string sjis = Convert(utf8, ocShiftJIS);
    EXPECT_TRUE(SameBytes(sjis, ReadFile(dirOf + "/sjis.txt")));
    EXPECT_TRUE(SameBytes(sjis, Iconv(utf8, "CP932")));
    if (HaveTool("nkf")) {
        const std::string nkf = dir / "nkf.out";
        ASSERT_TRUE(Shell("nkf -W -s '" + utf8 + "' > '" + nkf + "'"));
        EXPECT_TRUE(SameBytes(sjis, ReadFile(nkf)));
    }
    EXPECT_TRUE(SameBytes(Convert(utf8, ocEUC), ReadFile(dirOf + "/euc.txt")));
    EXPECT_TRUE(SameBytes(Convert(utf8, ocJIS, esBB), ReadFile(dirOf + "/jis.txt")));
}

// Random bytes, well formed here and there and ill-formed everywhere else: MOJ replaces what
// Python's decoder replaces with U+FFFD, part for part. The text Python decodes, with each
// U+FFFD in place, converts to the same bytes and the same count.
TEST_F(Utf8Oracle, IllFormedPartsAsPythonCountsThem)
{
    if (!HaveTool("python3")) {
        if (UnderCi())
            FAIL() << "python3 is missing";
        GTEST_SKIP() << "python3 is missing";
    }
    static constexpr unsigned char kBytes[] = {0x41, 0x0A, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xA5, 0xBF, 0xC0, 0xC1, 0xC2,
                                               0xCE, 0xDF, 0xE0, 0xE3, 0xE6, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(1803);
    std::string text;
    while (text.size() < 200000) {
        if (random() % 4 == 0)
            text += "\xE6\x97\xA5\xE3\x81\x82 "; // runs long enough for the fast stretches
        else
            text += static_cast<char>(kBytes[random() % std::size(kBytes)]);
    }
    const std::string in = dir / "random";
    const std::string decoded = dir / "decoded";
    WriteFile(in, text);
    ASSERT_TRUE(Shell("python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], \"rb\").read()"
                      ".decode(\"utf-8\", \"replace\").encode(\"utf-8\"))' '" + in + "' > '" + decoded + "'"));
    for (const TOutputCode to : {ocShiftJIS, ocEUC, ocJIS}) {
        SCOPED_TRACE(int(to));
        ConverterRun run{kcUTF8, to};
        run.Replace = true;
        const ConverterOutcome got = RunConverterOutcome(run, text);
        const ConverterOutcome want = RunConverterOutcome(run, ReadFile(decoded));
        EXPECT_EQ(got.Stop, srNone);
        EXPECT_GT(got.Replaced, 10000u);
        EXPECT_EQ(got.Replaced, want.Replaced);
        EXPECT_TRUE(SameBytes(got.Output, want.Output));
    }
}

} // namespace
