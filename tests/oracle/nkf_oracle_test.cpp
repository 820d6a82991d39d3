// The file job against nkf on some ten megabytes of real Japanese text: the man pages of
// manpages-ja as Shift-JIS, and nkf -x's EUC and JIS renderings of them (make_corpus.sh).
// Every conversion goes through the file job in output-to-file mode with automatic detection,
// as a user's run would.

#include "engine/conv_engine.h"
#include "engine/detect.h"
#include "vocabulary/mojfile.h"
#include "oracle/oracle_corpus.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using moj::test::CompleteCorpusDir;
using moj::test::Lines;
using moj::test::ReadFile;
using moj::test::SameBytes;
using moj::test::RunConvertJob;
using moj::test::TempDir;
using moj::test::ToHex;

class NkfOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        corpus_ = CompleteCorpusDir();
        MOJ_REQUIRE_CORPUS(corpus_);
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
        RunConvertJob(engine, input, &output);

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

// The Unicode forms of the corpus are skipped, in either mode, and left as they were: UTF-16
// always, UTF-8 when UTF-8 is wanted.
class NkfOracleUnicode : public NkfOracle, public ::testing::WithParamInterface<const char*> {};

TEST_P(NkfOracleUnicode, SkippedUntouched)
{
    const char* name = GetParam();
    const bool utf8 = std::string_view(name) == "utf8.txt";
    const TSkipReason reason = utf8 ? srAlreadyUTF8 : srUtf16;
    for (const bool toFile : {false, true}) {
        if (utf8 && toFile)
            continue; // copied into the output file
        SCOPED_TRACE(toFile ? "output to file" : "overwrite");
        TempDir dir;
        const std::string path = CopyOf(dir, name);
        TConvSettings settings;
        settings.OutputToFile = toFile;
        settings.OutputKanjiCode = utf8 ? ocUTF8 : ocEUC;
        TMOJFile input;
        input.Path = path;
        input.FileName = name;
        TMOJFile output;
        output.Path = dir / "out";
        output.Conversion = kNoOutputCode;
        TConvEngine engine;
        engine.AllocBuffers();
        engine.UseSettings(settings);
        RunConvertJob(engine, input, &output);
        EXPECT_EQ(input.State, fsSkipped);
        EXPECT_EQ(input.Reason, reason);
        EXPECT_TRUE(SameBytes(ReadFile(path), ReadFile(Corpus(name))));
        EXPECT_EQ(moj::test::ListDir(dir.Path()), name) << "nothing written beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, NkfOracleUnicode, ::testing::Values("utf8.txt", "utf16.txt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string_view(info.param) == "utf8.txt" ? "Utf8" : "Utf16";
                         });

// EUC text that is well-formed UTF-8 as well: every double-byte character has a first byte C2
// to DF and a second A1 to BF (年 is C7 AF), so it reads as two-byte UTF-8 characters. Such a
// text is skipped as UTF-8, and nothing is lost: forcing the input code converts it.
bool ReadsAsTwoByteUtf8(std::string_view euc)
{
    for (size_t i = 0; i < euc.size(); ++i) {
        const auto b = static_cast<uint8_t>(euc[i]);
        if (b < 0x80)
            continue;
        if (i + 1 == euc.size() || b < 0xC2 || b > 0xDF)
            return false;
        const auto t = static_cast<uint8_t>(euc[++i]);
        if (t < 0xA1 || t > 0xBF)
            return false;
    }
    return true;
}

// Short files cut from the corpus, the same lines in each code: the Unicode guard takes no
// Shift-JIS piece, and no EUC piece but those that are UTF-8 too, for UTF-8, and finds every
// UTF-8 piece that has a non-ASCII character. Pieces of one to twelve lines, so that short
// texts are many among them.
TEST_F(NkfOracle, PiecesOfTheCorpusKeepTheirCode)
{
    const std::string sjis = ReadFile(Corpus("sjis.txt"));
    const std::string euc = ReadFile(Corpus("euc.txt"));
    const std::string utf8 = ReadFile(Corpus("utf8.txt"));
    const std::vector<std::string_view> sjisLines = Lines(sjis);
    const std::vector<std::string_view> eucLines = Lines(euc);
    const std::vector<std::string_view> utf8Lines = Lines(utf8);
    ASSERT_EQ(sjisLines.size(), eucLines.size());
    ASSERT_EQ(sjisLines.size(), utf8Lines.size());

    const auto unicode = [](std::string_view text) {
        return DetectUnicode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    size_t pieces = 0;
    size_t bothEucAndUtf8 = 0;
    size_t failures = 0;
    for (size_t at = 0, length = 1; at < sjisLines.size(); at += length, length = length % 12 + 1) {
        const size_t n = std::min(length, sjisLines.size() - at);
        const auto piece = [&](const std::vector<std::string_view>& lines) {
            const char* begin = lines[at].data();
            return std::string_view(begin, lines[at + n - 1].data() + lines[at + n - 1].size() - begin);
        };
        const std::string_view s = piece(sjisLines);
        const std::string_view e = piece(eucLines);
        const std::string_view u = piece(utf8Lines);
        const bool ascii = std::all_of(u.begin(), u.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        ++pieces;
        const bool eucAsUtf8 = !ascii && ReadsAsTwoByteUtf8(e);
        bothEucAndUtf8 += eucAsUtf8 ? 1 : 0;
        const TUnicodeForm eucForm = eucAsUtf8 ? TUnicodeForm::Utf8 : TUnicodeForm::None;
        if (unicode(s) != TUnicodeForm::None || unicode(e) != eucForm
            || unicode(u) != (ascii ? TUnicodeForm::None : TUnicodeForm::Utf8)) {
            if (++failures <= 5)
                ADD_FAILURE() << "lines " << at + 1 << " to " << at + n << ": Shift-JIS " << int(unicode(s)) << ", EUC "
                              << int(unicode(e)) << ", UTF-8 " << int(unicode(u));
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << pieces << " pieces";
    // The price of the guard, for the record: a few one-kanji lines in all the corpus.
    EXPECT_LT(bothEucAndUtf8 * 1000, pieces) << bothEucAndUtf8 << " EUC pieces of " << pieces << " read as UTF-8";
}

} // namespace
