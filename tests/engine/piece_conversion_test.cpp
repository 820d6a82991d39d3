// A large input converted in pieces on several threads must come out as if converted in one:
// the same bytes, the same stop and the same count of replaced characters. Each case runs the
// job both ways on the same bytes, with pieces far smaller than the engine's so that cuts
// fall everywhere, and at the engine's own size.

#include "support/child_process.h"
#include "support/file_job_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace moj::test {
namespace {

using namespace std::string_view_literals;

// Shift-JIS lines of random length: ASCII, half-width katakana and kanji of JIS X 0208 rows
// 16 to 46, ended by LF, CR LF or a lone CR; now and then a line longer than a small piece.
std::string RandomSjisLines(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::string text;
    while (text.size() < size) {
        const int length = pick(0, 19) == 0 ? pick(300, 900) : pick(0, 60);
        for (int i = 0; i < length; ++i) {
            switch (pick(0, 3)) {
            case 0:
                text.push_back(static_cast<char>(pick(0x20, 0x7E)));
                break;
            case 1:
                text.push_back(static_cast<char>(pick(0xA1, 0xDF)));
                break;
            default: {
                const int j1 = pick(0x30, 0x4E);
                const int j2 = pick(0x21, 0x7E);
                const int s1 = (j1 + 1) / 2 + 0x70;
                const int s2 = j1 % 2 != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
                text.push_back(static_cast<char>(s1));
                text.push_back(static_cast<char>(s2));
                break;
            }
            }
        }
        static constexpr std::string_view kEnds[] = {"\n"sv, "\n"sv, "\r\n"sv, "\r"sv};
        text += kEnds[pick(0, 3)];
    }
    return text;
}

struct Outcome {
    std::string Output; // the input file after the job: converted, or untouched after a stop
    TFileState State = fsWaiting;
    TSkipReason Reason = srNone;
    uint32_t Replaced = 0;
    std::string Listing; // the directory after the job
    uint64_t Pieces = 0; // handed to the threads
};

bool operator==(const Outcome& a, const Outcome& b)
{
    return a.Output == b.Output && a.State == b.State && a.Reason == b.Reason && a.Replaced == b.Replaced &&
           a.Listing == b.Listing;
}

class PieceConversionTest : public FileJobFixture {
protected:
    // The text in another code, converted in one.
    std::string Recoded(const std::string& sjis, TOutputCode to)
    {
        return RunConverter({kcShiftJIS, to}, sjis);
    }

    // One in-place job over input with the fixture's settings: in one, or in pieces of
    // pieceLength bytes. Into an output file when earlier is given, which it holds first.
    Outcome Convert(std::string_view input, size_t pieceLength, const std::string* earlier = nullptr)
    {
        TempDir work;
        WriteFile(work / "in", input);
        TMOJFile entry;
        entry.Path = work / "in";
        entry.FileName = "in";
        TMOJFile output;
        output.Path = work / "out";
        output.Conversion = kNoOutputCode;
        TConvSettings used = settings;
        used.OutputToFile = earlier != nullptr;
        if (earlier != nullptr) {
            WriteFile(work / "out", *earlier);
            output.State = fsConverted;
        }
        const bool inPieces = pieceLength != 0;
        engine.PiecesFrom = inPieces ? 0 : UINT64_MAX;
        engine.PieceLength = inPieces ? pieceLength : TPieceRunner::kPieceSize;
        const uint64_t piecesBefore = engine.PiecesConverted();
        engine.UseSettings(used);
        RunConvertJob(engine, entry, earlier != nullptr ? &output : nullptr);
        return {ReadFile(earlier != nullptr ? work / "out" : work / "in"), entry.State, entry.Reason, entry.Replaced,
                ListDir(work.Path()), engine.PiecesConverted() - piecesBefore};
    }

    // The job in one and in pieces of each length agree. A converted file's pieces hold at most
    // pieceLength bytes or one line (the lines here are under 2000 bytes), unless a line is
    // longer than any piece (cutsAll false).
    void ExpectSameInPieces(std::string_view input, const std::string* earlier = nullptr, bool cutsAll = true)
    {
        const Outcome whole = Convert(input, 0, earlier);
        for (const size_t length : {size_t{61}, size_t{4099}, TPieceRunner::kPieceSize}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << length);
            const Outcome pieces = Convert(input, length, earlier);
            EXPECT_TRUE(pieces == whole) << "output " << pieces.Output.size() << " against " << whole.Output.size()
                                         << " bytes, state " << pieces.State << "/" << whole.State << ", reason "
                                         << pieces.Reason << "/" << whole.Reason << ", replaced " << pieces.Replaced
                                         << "/" << whole.Replaced << ", files '" << pieces.Listing << "'/'"
                                         << whole.Listing << "'";
            if (cutsAll) {
                EXPECT_GT(pieces.Pieces, 0u);
                if (pieces.State == fsConverted) {
                    EXPECT_GE(pieces.Pieces, input.size() / (length + 2000) + 1);
                }
            }
        }
    }
};

// Every pair of codes without shift states, with each newline conversion: the cuts at LF
// never split a character or a CR LF, and the newlines come out as in one run.
TEST_F(PieceConversionTest, EveryPairComesOutAsInOne)
{
    const std::string sjis = RandomSjisLines(7, 400 * 1024);
    const std::string euc = Recoded(sjis, ocEUC);
    const std::string utf8 = Recoded(sjis, ocUTF8);
    struct Pair {
        const char* name;
        const std::string& input;
        uint8_t from; // InputKanjiCode
        TOutputCode to;
    };
    const Pair pairs[] = {
        {"Shift-JIS to EUC", sjis, 1, ocEUC},   {"Shift-JIS to UTF-8", sjis, 1, ocUTF8},
        {"EUC to Shift-JIS", euc, 2, ocShiftJIS}, {"EUC to UTF-8", euc, 2, ocUTF8},
        {"UTF-8 to Shift-JIS", utf8, 4, ocShiftJIS}, {"UTF-8 to EUC", utf8, 4, ocEUC},
    };
    for (const Pair& pair : pairs) {
        for (const TNewlineCode newline : {nlNone, nlCRLF, nlLF, nlCR}) {
            SCOPED_TRACE(testing::Message() << pair.name << ", newline " << int{newline});
            settings.InputKanjiCode = pair.from;
            settings.OutputKanjiCode = pair.to;
            settings.OutputNewlineCode = newline;
            ExpectSameInPieces(pair.input);
        }
    }
}

// A stop in a later piece skips the file with the input untouched and no temporary file left;
// of two stops the first in the file is the reason, whichever piece is converted first.
TEST_F(PieceConversionTest, TheFirstStopInTheFileIsTheReason)
{
    const std::string sjis = RandomSjisLines(8, 400 * 1024);
    const std::string utf8 = Recoded(sjis, ocUTF8);
    const auto withAt = [](std::string text, size_t at, std::string_view what) {
        text.insert(text.find('\n', at) + 1, what);
        return text;
    };
    const std::string unconvertible = "\xC3\xA9"; // é: no Shift-JIS or EUC code
    const std::string illFormed = "\xC3\x28";
    struct Case {
        const char* name;
        std::string input;
        uint8_t from;
        TOutputCode to;
    };
    const Case cases[] = {
        {"user-defined character late", withAt(sjis, 300 * 1024, "\xF0\x40"), 1, ocEUC},
        {"unconvertible, then ill-formed", withAt(withAt(utf8, 350 * 1024, illFormed), 100 * 1024, unconvertible), 4,
         ocShiftJIS},
        {"ill-formed, then unconvertible", withAt(withAt(utf8, 350 * 1024, unconvertible), 100 * 1024, illFormed), 4,
         ocEUC},
        {"ill-formed in the last bytes", utf8 + "\xE3\x81", 4, ocShiftJIS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.InputKanjiCode = c.from;
        settings.OutputKanjiCode = c.to;
        ExpectSameInPieces(c.input);
        const Outcome pieces = Convert(c.input, 4099);
        EXPECT_EQ(pieces.State, fsSkipped);
        EXPECT_TRUE(pieces.Output == c.input);
        EXPECT_EQ(pieces.Listing, "in");
    }
}

// With replacements allowed, the counts of all pieces add up, and a byte-order mark is
// dropped at the input's start only: one that begins a later line, and so a later piece, is
// a character like any other.
TEST_F(PieceConversionTest, ReplacementsAddUpAcrossPieces)
{
    std::mt19937 random(9);
    std::string noisy = Recoded(RandomSjisLines(9, 300 * 1024), ocUTF8);
    for (int i = 0; i < 400; ++i) {
        const size_t at = noisy.find('\n', std::uniform_int_distribution<size_t>(0, noisy.size() - 1)(random));
        if (at != std::string::npos)
            noisy.insert(at + 1, i % 2 == 0 ? "\xFF"sv : "\xEF\xBB\xBF"sv);
    }
    noisy.insert(0, "\xEF\xBB\xBF");
    settings.UnconvertibleChars = 1;
    for (const TOutputCode to : {ocShiftJIS, ocEUC}) {
        SCOPED_TRACE(testing::Message() << "into " << int{to});
        settings.InputKanjiCode = 4;
        settings.OutputKanjiCode = to;
        ExpectSameInPieces(noisy);
        EXPECT_EQ(Convert(noisy, 4099).Replaced, 400u);
    }
}

// A new UTF-8 text gets its byte-order mark once, at its start; appended to an output file
// that holds text already, none.
TEST_F(PieceConversionTest, TheByteOrderMarkBeginsANewTextOnly)
{
    const std::string sjis = RandomSjisLines(10, 300 * 1024);
    settings.InputKanjiCode = 1;
    settings.OutputKanjiCode = ocUTF8;
    settings.WriteUtf8Bom = true;
    ExpectSameInPieces(sjis);
    const std::string earlier = "earlier\n";
    ExpectSameInPieces(sjis, &earlier);
    const std::string empty;
    ExpectSameInPieces(sjis, &empty);
    EXPECT_EQ(Convert(sjis, 61).Output.rfind("\xEF\xBB\xBF", std::string::npos), 0u);
}

// Lines longer than a piece: the input is converted on the engine's own thread from that
// line on, after the pieces before it.
TEST_F(PieceConversionTest, ALineLongerThanAPieceIsConvertedInOne)
{
    std::string sjis = RandomSjisLines(11, 200 * 1024);
    const std::string line(3 * TPieceRunner::kPieceSize, 'x');
    sjis.insert(sjis.find('\n', 100 * 1024) + 1, line);
    const std::string startsLong = line + sjis;
    settings.InputKanjiCode = 1;
    settings.OutputKanjiCode = ocUTF8;
    settings.OutputNewlineCode = nlCRLF;
    ExpectSameInPieces(sjis, nullptr, false);
    ExpectSameInPieces(startsLong, nullptr, false);
    EXPECT_GT(Convert(sjis, 4099).Pieces, 0u);
    EXPECT_EQ(Convert(startsLong, 4099).Pieces, 0u);
}

// A forked child holds no thread of the parent's runner: it converts on its own thread, to the
// end, where handing pieces to threads that are not there would wait for ever.
TEST_F(PieceConversionTest, AForkedChildConvertsOnItsOwnThread)
{
    const std::string sjis = RandomSjisLines(12, 300 * 1024);
    settings.InputKanjiCode = 1;
    settings.OutputKanjiCode = ocUTF8;
    const Outcome whole = Convert(sjis, 0);
    ASSERT_GT(Convert(sjis, 4099).Pieces, 0u) << "the parent's threads run";
    const int status = RunInChild([&] {
        const Outcome child = Convert(sjis, 4099);
        return child == whole && child.Pieces == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace moj::test
