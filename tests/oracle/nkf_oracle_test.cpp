// The file job against nkf on some ten megabytes of real Japanese text: the man pages of
// manpages-ja as Shift-JIS, and nkf -x's EUC and JIS renderings of them (make_corpus.sh).
// Every conversion goes through RunFileJob in output-to-file mode with automatic detection,
// as a user's run would.

#include "engine/conv_engine.h"
#include "engine/file_job_runner.h"
#include "vocabulary/mojfile.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using moj::test::ReadFile;
using moj::test::TempDir;
using moj::test::ToHex;

const char* const kCorpusFiles[] = {"sjis.txt", "euc.txt", "jis.txt"};

std::string CorpusDir()
{
    const char* dir = std::getenv("MOJ_ORACLE_CORPUS");
    return dir && *dir ? std::string(dir) : std::string();
}

bool CorpusComplete(const std::string& dir)
{
    if (dir.empty())
        return false;
    std::error_code error;
    for (const char* name : kCorpusFiles) {
        if (std::filesystem::file_size(dir + "/" + name, error) == 0 || error)
            return false;
    }
    return true;
}

// Equal bytes, or where they part: the offset, its line, and the bytes around it on both sides.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want)
{
    const size_t common = std::min(got.size(), want.size());
    const size_t at = std::mismatch(want.begin(), want.begin() + common, got.begin()).first - want.begin();
    if (at == common && got.size() == want.size())
        return ::testing::AssertionSuccess();
    const size_t line = 1 + std::count(want.begin(), want.begin() + at, '\n');
    const size_t from = at < 16 ? 0 : at - 16;
    auto around = [&](const std::string& bytes) {
        if (from >= bytes.size())
            return std::string("(ends before)");
        const std::string_view all(bytes);
        return ToHex(all.substr(from, at - from)) + " | " + ToHex(all.substr(std::min(at, bytes.size()), 32));
    };
    return ::testing::AssertionFailure()
        << "first difference at offset " << at << " (line " << line << " of the expected text); sizes: got "
        << got.size() << ", expected " << want.size() << "\n  got:      " << around(got)
        << "\n  expected: " << around(want) << "\n  (hex from offset " << from << ", '|' marks " << at << ")";
}

class NkfOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        corpus_ = CorpusDir();
        if (CorpusComplete(corpus_))
            return;
        const std::string where = corpus_.empty() ? std::string("MOJ_ORACLE_CORPUS is not set")
                                                  : "no complete corpus in MOJ_ORACLE_CORPUS=" + corpus_;
        const std::string how = "nkf oracle corpus missing: " + where
            + "; make it with tests/oracle/make_corpus.sh DIR (needs manpages-ja, nkf, iconv, perl) and set "
              "MOJ_ORACLE_CORPUS=DIR, or run these tests through ctest, whose oracle_corpus fixture makes it";
        const char* ci = std::getenv("CI");
        if (ci && std::string_view(ci) == "true")
            FAIL() << how;
        GTEST_SKIP() << how;
    }

    std::string Corpus(const char* name) const { return corpus_ + "/" + name; }

    // A private copy of a corpus file, so that no fault of the job can spoil the corpus.
    std::string CopyOf(const TempDir& dir, const char* name) const
    {
        const std::string copy = dir / name;
        std::filesystem::copy_file(corpus_ + "/" + name, copy);
        return copy;
    }

    // Converts inputPath through the file job into a new output file in dir and returns that
    // file's name, after checking that the job converted the input as `detected`.
    std::string Convert(const TempDir& dir, const std::string& inputPath, TKanjiCode detected, TOutputCode to,
                        uint8_t escape = esBJ)
    {
        TConvSettings settings;
        settings.InputKanjiCode = 0;
        settings.OutputToFile = true;
        settings.OutputKanjiCode = to;
        settings.EscapeSequence = escape;

        const std::string outName = dir / ("out" + std::to_string(++outputs_));
        TMOJFile output;
        output.Path = outName;
        output.FileName = "out" + std::to_string(outputs_);
        output.Conversion = kNoOutputCode;
        TMOJFile input;
        input.Path = inputPath;
        input.FileName = inputPath.substr(inputPath.rfind('/') + 1);

        TConvEngine engine;
        engine.AllocBuffers();
        engine.UseSettings(settings);
        RunFileJob(engine, input, &output);

        EXPECT_EQ(input.State, fsConverted) << inputPath << " (reason " << int(input.Reason) << ")";
        EXPECT_EQ(input.Reason, srNone) << inputPath;
        EXPECT_EQ(input.Conversion, to * 16 + detected)
            << inputPath << ": detected " << (input.Conversion & 0x0F) << ", written " << (input.Conversion >> 4);
        EXPECT_EQ(output.State, fsConverted);
        EXPECT_EQ(output.Conversion, to);
        return outName;
    }

private:
    std::string corpus_;
    int outputs_ = 0;
};

struct OracleCase {
    const char* Name;
    const char* Input;
    TKanjiCode Detected;
    TOutputCode To;
    uint8_t Escape;
    const char* Expected;
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.Name; }

class NkfOracleConversion : public NkfOracle, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(NkfOracleConversion, MatchesNkfByteForByte)
{
    const OracleCase& c = GetParam();
    TempDir dir;
    const std::string out = Convert(dir, CopyOf(dir, c.Input), c.Detected, c.To, c.Escape);
    EXPECT_TRUE(SameBytes(ReadFile(out), ReadFile(Corpus(c.Expected)))) << c.Input << " -> " << c.Expected;
}

// Set esBB writes ESC $ B / ESC ( B, the pair nkf -j uses.
INSTANTIATE_TEST_SUITE_P(Corpus, NkfOracleConversion,
                         ::testing::Values(OracleCase{"SjisToEuc", "sjis.txt", kcShiftJIS, ocEUC, esBJ, "euc.txt"},
                                           OracleCase{"EucToSjis", "euc.txt", kcEUC, ocShiftJIS, esBJ, "sjis.txt"},
                                           OracleCase{"SjisToJis", "sjis.txt", kcShiftJIS, ocJIS, esBB, "jis.txt"},
                                           OracleCase{"JisToEuc", "jis.txt", kcJIS, ocEUC, esBJ, "euc.txt"}),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.Name; });

struct RoundTrip {
    const char* Name;
    TOutputCode Via;
    TKanjiCode ViaDetected;
    uint8_t Escape;
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.Name; }

class NkfOracleRoundTrip : public NkfOracle, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(NkfOracleRoundTrip, ShiftJisComesBackUnchanged)
{
    const RoundTrip& r = GetParam();
    TempDir dir;
    const std::string there = Convert(dir, CopyOf(dir, "sjis.txt"), kcShiftJIS, r.Via, r.Escape);
    if (HasFailure())
        return;
    const std::string back = Convert(dir, there, r.ViaDetected, ocShiftJIS);
    EXPECT_TRUE(SameBytes(ReadFile(back), ReadFile(Corpus("sjis.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Corpus, NkfOracleRoundTrip,
                         ::testing::Values(RoundTrip{"ViaEuc", ocEUC, kcEUC, esBJ},
                                           RoundTrip{"ViaJis", ocJIS, kcJIS, esBJ}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.Name; });

} // namespace
