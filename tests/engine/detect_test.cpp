/*
 * Table-driven tests that pin down how a block of bytes is judged: binary or text, which newline,
 * which kanji code, which Unicode form, and finally whether the file is converted or skipped. The
 * first groups call the detectors one at a time with small byte strings; the later ones call
 * ClassifyFile, which has to combine the same answers with the user's settings. Tables are made of
 * case structs whose name field becomes the test name, and most bytes are written through Hex so
 * that a row shows exactly what is scanned. The tests share nothing but constant strings, so they
 * may run in any order. Boundary rows come in pairs, one on each side of a limit.
 */
#include "engine/detect.h"

#include "engine/conv_engine.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

using namespace moj::test;

namespace {

// The pointer looks into the string's own storage, so the string has to outlive the call and stay
// unchanged during it. The length is passed separately by the callers because the data may hold
// NUL bytes.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Passed as the name generator of the parameterised suites, so it works for a case struct that has
// a name member. GoogleTest wants these names unique within a suite and made of ASCII letters,
// digits and underscores; a duplicate or a name with a space stops the test program at
// registration.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- IsBinary -------------------------------------------------------------------------------

// Every byte value below 20, and a few above, against the text-control list: ten bytes holding
// one such byte are binary (32 > 10) exactly when the byte is a non-text control.
TEST(IsBinaryTest, EachControlByteCountsAsTheTableSays)
{
    // Controls that count as text although they are below 20 hex. 1B has to be among them because
    // JIS text switches character sets with escape sequences, and would otherwise collect a binary
    // count for each switch.
    const std::string textControls = Hex("07 08 09 0A 0C 0D 0E 0F 1A 1B");
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte " << std::hex << b);
        std::string block(9, 'a');
        // The tested byte comes last, after nine letters, so the block size stays at ten and that
        // byte alone can tip the ratio.
        block.push_back(static_cast<char>(b));
        // Both operands of the search are char, so the comparison does not depend on whether char
        // is signed. Bytes from 20 up are expected to be text without a look at the list, which
        // covers 7F and the whole upper half: 00 is binary, 09 is not, 80 is not.
        const bool binaryByte = b < 0x20 && textControls.find(static_cast<char>(b)) == std::string::npos;
        EXPECT_EQ(IsBinary(Bytes(block), block.size()), binaryByte);
    }
}

struct BinaryCase {
    std::string name;
    // A string literal given here would end at its first NUL, so rows that need NULs build the
    // value with WithNuls or a counted constructor.
    std::string bytes;
    bool binary;
};

// GoogleTest finds this overload through the argument's namespace and uses it when it prints the
// parameter. Without it the struct would be shown as a raw dump of its object bytes.
void PrintTo(const BinaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class IsBinaryRatioTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(IsBinaryRatioTest, MoreThanOneInThirtyTwoIsBinary)
{
    const BinaryCase& c = GetParam();
    EXPECT_EQ(IsBinary(Bytes(c.bytes), c.bytes.size()), c.binary);
}

// Builds a block of the given size with the NULs spread out evenly instead of bunched together.
// The count must not exceed the size: the step would then be 0 and the writes would all land on
// index 0.
std::string WithNuls(size_t size, size_t nuls)
{
    std::string block(size, 'x');
    // The step is rounded down, so the last index stays inside the block: 1024 / 33 is 31, and the
    // 33rd NUL goes to 32 * 31 = 992. With no NULs the loop body, and so the division, is not
    // reached.
    for (size_t i = 0; i < nuls; ++i)
        block[i * (size / nuls)] = '\0';
    return block;
}

// The rows sit on both sides of the limit, where a block is binary if 32 times its control count
// exceeds its size. 32 NULs in 1024 give exactly 1024 and stay text, while 33 give 1056 and are
// binary. In 100 bytes, 3 give 96 and 4 give 128. Equality is text, as 2 in 64 shows again. In
// RatioOverFirstKbOnly the 33 NULs would be far too few if the 30000 letters behind them were
// counted in the size.
INSTANTIATE_TEST_SUITE_P(Detect, IsBinaryRatioTest,
    ::testing::Values(BinaryCase{"Empty", "", false},
        BinaryCase{"Kb32Nuls", WithNuls(1024, 32), false},
        BinaryCase{"Kb33Nuls", WithNuls(1024, 33), true},
        BinaryCase{"Small4Of100", WithNuls(100, 4), true},
        BinaryCase{"Small3Of100", WithNuls(100, 3), false},
        BinaryCase{"Exactly2Of64", WithNuls(64, 2), false},
        // Only the first 1024 bytes are looked at, and the ratio is taken over those 1024.
        BinaryCase{"NulsAfterFirstKb", std::string(1024, 'x') + std::string(4096, '\0'), false},
        BinaryCase{"RatioOverFirstKbOnly", WithNuls(1024, 33) + std::string(30000, 'x'), true},
        BinaryCase{"Kb32NulsThenMore", WithNuls(1024, 32) + std::string(1000, '\0'), false},
        BinaryCase{"HighBytesNeverCount", std::string(64, '\xFF') + std::string(64, '\x80') + std::string(64, '\x7F'), false}),
    CaseName<BinaryCase>);

// --- DetectNewline --------------------------------------------------------------------------

struct NewlineCase {
    std::string name;
    std::string bytes;
    TNewlineCode kind;
    // Left out by rows that scan everything; a smaller value leaves readable bytes behind the
    // scanned part, which shows whether the detector stops at its count.
    size_t count = std::string::npos; // npos: the whole of bytes
};

void PrintTo(const NewlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectNewlineTest : public ::testing::TestWithParam<NewlineCase> {};

// A later newline of another kind has no influence: a LF b CR LF is nlLF, and a CR b CR LF is
// nlCR.
TEST_P(DetectNewlineTest, FirstNewlineDecides)
{
    const NewlineCase& c = GetParam();
    const size_t count = c.count == std::string::npos ? c.bytes.size() : c.count;
    EXPECT_EQ(DetectNewline(Bytes(c.bytes), count), c.kind);
}

// A CR is judged by the byte after it: LF makes it nlCRLF and anything else nlCR, so CR CR LF is
// nlCR from its first two bytes. A CR in the last position has no such byte and gives nlNone,
// since the LF may come with the next block. CrEndsCount proves that the LF lying just behind a
// count of 4 is not consulted.
INSTANTIATE_TEST_SUITE_P(Detect, DetectNewlineTest,
    ::testing::Values(NewlineCase{"Empty", "", nlNone},
        NewlineCase{"NoNewline", "plain text", nlNone},
        NewlineCase{"Lf", "a\nb\r\n", nlLF},
        NewlineCase{"CrLf", "a\r\nb\n", nlCRLF},
        NewlineCase{"LoneCr", "a\rb\r\n", nlCR},
        NewlineCase{"CrCrLf", "a\r\r\n", nlCR},
        NewlineCase{"LfCr", "a\n\r", nlLF},
        NewlineCase{"CrEndsBlock", "abc\r", nlNone},
        // The block ends after the CR even though the buffer goes on.
        NewlineCase{"CrEndsCount", "abc\r\n", nlNone, 4},
        NewlineCase{"NewlineBeyondCount", "abc\n", nlNone, 3}),
    CaseName<NewlineCase>);

// --- DetectKanjiCode ------------------------------------------------------------------------

struct KanjiCase {
    // This struct also serves the ResolveKanaPair table further down, where the same bytes can
    // have a different expected code.
    std::string name;
    std::string bytes;
    // kcAscii stands for the absence of evidence rather than for pure 7-bit data: 41 80 A0 FF 7F
    // is expected to give it too. kcUnknown is kept for text in which pairs were seen that fit
    // more than one code.
    TKanjiCode code;
};

void PrintTo(const KanjiCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectKanjiCodeTest : public ::testing::TestWithParam<KanjiCase> {};

// A byte that fails to complete a pattern is not swallowed but examined again as a possible start.
// In 81 FD A1 the FD is no trail for 81, yet it leads the EUC pair FD A1; in 1B 1B 24 42 the
// second escape begins the JIS sequence. Skipping two bytes after a failed pair would break the
// rows named Reexamined.
TEST_P(DetectKanjiCodeTest, FirstDecisivePatternWins)
{
    const KanjiCase& c = GetParam();
    // The hex dump is added because the names alone do not show which bytes were scanned, and the
    // raw bytes would be unreadable on most terminals.
    EXPECT_EQ(DetectKanjiCode(Bytes(c.bytes), c.bytes.size()), c.code) << ToHex(c.bytes);
}

// 82 A0 settles Shift-JIS at once, even with a JIS escape behind it. A4 A2 is EUC only
// provisionally, because the same bytes are two half-width katakana in Shift-JIS, so a later 82 A0
// or JIS escape overrules it. E0 A1 fits both codes and leaves kcUnknown unless something later
// decides. For the look-ahead limit, 1022 letters put 82 A0 at offsets 1022 and 1023, the last two
// seen; one letter more pushes the trail byte out and the answer stays EUC.
INSTANTIATE_TEST_SUITE_P(Detect, DetectKanjiCodeTest,
    ::testing::Values(KanjiCase{"Empty", "", kcAscii},
        KanjiCase{"Ascii", "Hello, world.\r\n", kcAscii},
        KanjiCase{"AsciiWithControls", Hex("41 80 A0 FF 7F 09 0D 0A"), kcAscii},
        KanjiCase{"SjisHiragana", Hex("82 A0"), kcShiftJIS},
        KanjiCase{"SjisLowTrail", Hex("81 40"), kcShiftJIS},
        KanjiCase{"SjisHighTrail", Hex("9F FC"), kcShiftJIS},
        KanjiCase{"SjisLeadE0LowTrail", Hex("E0 40"), kcShiftJIS},
        KanjiCase{"SjisLeadFcTrailA0", Hex("FC A0"), kcShiftJIS},
        KanjiCase{"EucHiraganaAlone", Hex("A4 A2 0D 0A 41"), kcEUC},
        KanjiCase{"EucThenSjisPair", Hex("A4 A2 82 A0"), kcShiftJIS},
        KanjiCase{"EucThenEscape", Hex("A4 A2 1B 24 42"), kcJIS},
        KanjiCase{"EucSecondByteE0", Hex("A1 E0"), kcEUC},
        KanjiCase{"EucSecondByteFe", Hex("DF FE"), kcEUC},
        KanjiCase{"EucLeadFd", Hex("FD A1"), kcEUC},
        KanjiCase{"EucLeadFe", Hex("FE FE"), kcEUC},
        KanjiCase{"AmbiguousLeadThenFd", Hex("E0 FD"), kcEUC},
        KanjiCase{"AmbiguousLeadThenFe", Hex("FC FE"), kcEUC},
        KanjiCase{"OnlyAmbiguousPairs", Hex("E0 A1 41 FC FC"), kcUnknown},
        KanjiCase{"AmbiguousThenSjis", Hex("E0 A1 82 A0"), kcShiftJIS},
        KanjiCase{"AmbiguousThenEuc", Hex("E0 A1 A4 E0"), kcEUC},
        KanjiCase{"KanaPairsOnly", Hex("8E A1 41 8E DF"), kcShiftJIS},
        KanjiCase{"KanaPairA0", Hex("8E A0"), kcShiftJIS},
        KanjiCase{"KanaPairAndAmbiguous", Hex("8E A1 E0 A1"), kcUnknown},
        KanjiCase{"Ss2ThenSjisTrail40", Hex("8E 40"), kcShiftJIS},
        KanjiCase{"Ss2ThenSjisTrail9F", Hex("8E 9F"), kcShiftJIS},
        KanjiCase{"Ss2ThenSjisTrailFc", Hex("8E FC"), kcShiftJIS},
        KanjiCase{"Ss2Then7FReexamined", Hex("8E 7F 41"), kcAscii},
        KanjiCase{"Ss2ThenFdReexamined", Hex("8E FD A1"), kcEUC},
        KanjiCase{"JisEscB", Hex("41 1B 24 42 24 22"), kcJIS},
        KanjiCase{"JisEscAt", Hex("1B 24 40"), kcJIS},
        KanjiCase{"JisEscK", Hex("1B 4B"), kcJIS},
        KanjiCase{"SjisBeforeEscape", Hex("82 A0 1B 24 42"), kcShiftJIS},
        KanjiCase{"OneByteEscapeOnly", Hex("1B 28 42 41 1B 28 4A"), kcAscii},
        KanjiCase{"EscDollarOther", Hex("1B 24 41"), kcAscii},
        KanjiCase{"EscEscReexamined", Hex("1B 1B 24 42"), kcJIS},
        KanjiCase{"EscDollarEscReexamined", Hex("1B 24 1B 24 40"), kcJIS},
        KanjiCase{"EscReexaminesLead", Hex("1B 82 A0"), kcShiftJIS},
        KanjiCase{"EscAtEnd", Hex("41 1B"), kcAscii},
        KanjiCase{"EscDollarAtEnd", Hex("E0 A1 1B 24"), kcUnknown},
        KanjiCase{"InvalidTrailReexamined", Hex("81 7F 41"), kcAscii},
        KanjiCase{"InvalidTrailIsLead", Hex("81 FD A1"), kcEUC},
        KanjiCase{"EucLeadLowSecondReexamined", Hex("A1 82 A0"), kcShiftJIS},
        KanjiCase{"EucLeadFfReexamined", Hex("A1 FF 41"), kcAscii},
        KanjiCase{"AmbiguousLeadLowReexamined", Hex("E0 1B 24 42"), kcJIS},
        KanjiCase{"AmbiguousLead7F", Hex("E0 7F 41"), kcAscii},
        KanjiCase{"A0AndFfSkipped", Hex("A0 FF 82 A0"), kcShiftJIS},
        KanjiCase{"LoneLeadAtEnd", Hex("41 42 82"), kcAscii},
        KanjiCase{"LoneAmbiguousLeadAtEnd", Hex("E0 A1 E0"), kcUnknown},
        KanjiCase{"LoneKanaPrefixAtEnd", Hex("8E A1 8E"), kcShiftJIS},
        // The look-ahead starts right after the pair and sees 1024 bytes.
        KanjiCase{"LookAheadReachesSjis", Hex("A4 A2") + std::string(1022, 'a') + Hex("82 A0"), kcShiftJIS},
        KanjiCase{"LookAheadStopsShort", Hex("A4 A2") + std::string(1023, 'a') + Hex("82 A0"), kcEUC},
        // Beyond the look-ahead, the scan does not resume.
        KanjiCase{"NoResumeAfterLookAhead", Hex("A4 A2") + std::string(2000, 'a') + Hex("82 A0"), kcEUC}),
    CaseName<KanjiCase>);

// --- ResolveKanaPair ------------------------------------------------------------------------

class ResolveKanaPairTest : public ::testing::TestWithParam<KanjiCase> {};

// EUC is the answer whenever nothing speaks against it, even for empty or plain ASCII input; a
// Shift-JIS pair or a JIS escape is needed to change it.
TEST_P(ResolveKanaPairTest, PrefersEuc)
{
    const KanjiCase& c = GetParam();
    EXPECT_EQ(ResolveKanaPair(Bytes(c.bytes), c.bytes.size()), c.code) << ToHex(c.bytes);
}

// The rules differ from the DetectKanjiCode table in places. E0 40 is Shift-JIS there but EUC
// here, and FF ends the search as EUC here although 82 A0 follows, whereas there it is passed
// over. After 8E the next byte is skipped: in 8E 82 A0 that hides the 82, and the A0 left over
// proves nothing. A1 to DF may run singly, so A1 A1 B1 82 A0 still reaches its Shift-JIS pair. A
// pair must lie wholly in the first 1024 bytes: 1022 letters before it are allowed, 1023 are not.
INSTANTIATE_TEST_SUITE_P(Detect, ResolveKanaPairTest,
    ::testing::Values(KanjiCase{"Empty", "", kcEUC},
        KanjiCase{"AsciiOnly", "abc\r\n", kcEUC},
        KanjiCase{"SjisPair", Hex("41 82 A0"), kcShiftJIS},
        KanjiCase{"SjisPairLowestTrail", Hex("9F 40"), kcShiftJIS},
        KanjiCase{"SjisInvalidTrail", Hex("81 7F 41"), kcEUC},
        KanjiCase{"SjisLeadAtEnd", Hex("41 81"), kcEUC},
        KanjiCase{"InvalidTrailIsSjisLead", Hex("81 0A 82 A0"), kcShiftJIS},
        KanjiCase{"EscB", Hex("1B 24 42"), kcJIS},
        KanjiCase{"EscAt", Hex("1B 24 40"), kcJIS},
        KanjiCase{"EscK", Hex("1B 4B"), kcJIS},
        KanjiCase{"EscAtEnd", Hex("1B"), kcEUC},
        KanjiCase{"EscDollarAtEnd", Hex("1B 24"), kcEUC},
        KanjiCase{"EscReexamined", Hex("1B 82 A0"), kcShiftJIS},
        // The byte after 8E is passed over unseen: here it is the lead of what would be a
        // Shift-JIS pair.
        KanjiCase{"Ss2SkipsNextByte", Hex("8E 82 A0"), kcEUC},
        KanjiCase{"Ss2ThenSjisPair", Hex("8E B1 82 A0"), kcShiftJIS},
        KanjiCase{"Ss2AtEnd", Hex("41 8E"), kcEUC},
        KanjiCase{"EucPairE0", Hex("A1 E0"), kcEUC},
        KanjiCase{"EucPairFe", Hex("DF FE"), kcEUC},
        KanjiCase{"KanaRunThenSjis", Hex("A1 A1 B1 82 A0"), kcShiftJIS},
        KanjiCase{"KanaRunOnly", Hex("B1 B2 B3 B4"), kcEUC},
        KanjiCase{"A0Skipped", Hex("A0 82 A0"), kcShiftJIS},
        KanjiCase{"HighByteE0", Hex("E0 40"), kcEUC},
        KanjiCase{"HighByteFf", Hex("FF 82 A0"), kcEUC},
        KanjiCase{"PairEndsAtLimit", std::string(1022, 'a') + Hex("82 A0"), kcShiftJIS},
        KanjiCase{"PairCutByLimit", std::string(1023, 'a') + Hex("82 A0"), kcEUC},
        KanjiCase{"PairBeyondLimit", std::string(1024, 'a') + Hex("82 A0"), kcEUC}),
    CaseName<KanjiCase>);

// --- DetectUnicode --------------------------------------------------------------------------

struct UnicodeCase {
    std::string name;
    std::string bytes;
    // None means that the kanji-code rules may be applied to the bytes; it does not say that they
    // are ASCII.
    TUnicodeForm form;
};

class DetectUnicodeTest : public ::testing::TestWithParam<UnicodeCase> {};

// A byte-order mark decides by itself, even with ill-formed bytes after it. Without one, plain
// ASCII gives None, as there is nothing that tells it from the other codes. The ill-formed rows
// cover the edges of UTF-8: overlong forms such as C0 80, the surrogate ED A0 80 (U+D800), and F4
// 90 80 80, which would be U+110000, one above the highest code point in F4 8F BF BF.
TEST_P(DetectUnicodeTest, FindsTextNoKanjiCodeMayBeReadFrom)
{
    const UnicodeCase& c = GetParam();
    // The dump is cut to 16 bytes since some rows fill a whole first block. Taking a substring
    // from position 0 is valid for the empty row as well.
    EXPECT_EQ(DetectUnicode(Bytes(c.bytes), c.bytes.size()), c.form) << ToHex(c.bytes.substr(0, 16));
}

// A full first block of ASCII whose last bytes are the given ones.
std::string FullBlockEndingIn(const std::string& tail)
{
    // The total is exactly kFirstBlockSize, which matters because a character cut at the end of a
    // full block may go on in the next one: E6 97 there is still Utf8. In a shorter block the same
    // cut is the end of the file and counts as ill-formed. The tail must not be longer than the
    // block, or the unsigned subtraction wraps around.
    return std::string(kFirstBlockSize - tail.size(), 'a') + tail;
}

// n copies of a text.
std::string Times(const std::string& text, size_t n)
{
    // With n of 0 the result is empty.
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

// Five three-byte characters and a newline, so rows can set the share of bad bytes by counting
// lines. 13 lines carry 65 characters for one FF and are accepted as Utf8; 12 lines carry 60 and
// are not. The stray 82 among 14 lines stands against 70 characters, but after 3 lines against
// only 15, which is too few to call the text UTF-8.
const std::string kUtf8Line = Hex("E6 97 A5 E6 9C AC E8 AA 9E E3 81 AE E6 96 87 0A"); // 日本語の文 LF

// clang-format off
INSTANTIATE_TEST_SUITE_P(Detect, DetectUnicodeTest, ::testing::Values(
    UnicodeCase{"Keishiki", Hex("E5 BD A2 E5 BC 8F 0A"), TUnicodeForm::Utf8},          // 形式: read as EUC today
    UnicodeCase{"Nihongo", Hex("E6 97 A5 E6 9C AC E8 AA 9E"), TUnicodeForm::Utf8},     // 日本語: read as Shift-JIS
    UnicodeCase{"TwoByteLatin", "caf" + Hex("C3 A9"), TUnicodeForm::Utf8},
    UnicodeCase{"FourByte", Hex("F0 9F 98 80"), TUnicodeForm::Utf8},
    UnicodeCase{"HighestCodePoint", Hex("F4 8F BF BF"), TUnicodeForm::Utf8},
    UnicodeCase{"Utf8MarkAlone", Hex("EF BB BF") + "abc", TUnicodeForm::Utf8},
    UnicodeCase{"Utf8MarkBeforeIllFormed", Hex("EF BB BF 82 A0"), TUnicodeForm::Utf8},
    UnicodeCase{"Utf16LittleEndianMark", Hex("FF FE 42 30 44 30"), TUnicodeForm::Utf16},
    UnicodeCase{"Utf16BigEndianMark", Hex("FE FF 30 42 30 44"), TUnicodeForm::Utf16},
    UnicodeCase{"CutAtFullBlockEnd", FullBlockEndingIn(Hex("E6 97")), TUnicodeForm::Utf8},
    UnicodeCase{"CutAtFileEnd", Hex("E6 97 A5 E6 97"), TUnicodeForm::None},
    UnicodeCase{"AsciiOnly", "plain text\r\n", TUnicodeForm::None},
    UnicodeCase{"Empty", "", TUnicodeForm::None},
    UnicodeCase{"Overlong2", Hex("C0 80"), TUnicodeForm::None},
    UnicodeCase{"Overlong2C1", Hex("C1 BF"), TUnicodeForm::None},
    UnicodeCase{"Overlong3", Hex("E0 9F BF"), TUnicodeForm::None},
    UnicodeCase{"Overlong4", Hex("F0 8F BF BF"), TUnicodeForm::None},
    UnicodeCase{"Surrogate", Hex("ED A0 80"), TUnicodeForm::None},
    UnicodeCase{"AboveHighest", Hex("F4 90 80 80"), TUnicodeForm::None},
    UnicodeCase{"LeadF5", Hex("F5 80 80 80"), TUnicodeForm::None},
    UnicodeCase{"LoneContinuation", "a" + Hex("80"), TUnicodeForm::None},
    UnicodeCase{"WellFormedThenIllFormed", Hex("E6 97 A5") + Hex("82 A0"), TUnicodeForm::None},
    // A few ill-formed bytes in much UTF-8 text: still UTF-8, so that it is not rewritten as
    // Shift-JIS or EUC; the converters then stop at the bad byte.
    UnicodeCase{"StrayByteInUtf8Text", Times(kUtf8Line, 7) + Hex("82") + Times(kUtf8Line, 7), TUnicodeForm::Utf8},
    UnicodeCase{"OneIllFormedIn64", Times(Times(kUtf8Line, 13) + Hex("FF"), 3), TUnicodeForm::Utf8},
    UnicodeCase{"OneIllFormedIn60", Times(Times(kUtf8Line, 12) + Hex("FF"), 3), TUnicodeForm::None},
    UnicodeCase{"TooFewToTell", Times(kUtf8Line, 3) + Hex("82"), TUnicodeForm::None},
    UnicodeCase{"SjisKanji", Hex("8A BF 8E 9A"), TUnicodeForm::None},                   // 漢字
    UnicodeCase{"EucKanji", Hex("B4 C1 BB FA"), TUnicodeForm::None},                    // 漢字
    UnicodeCase{"EucHiragana", Hex("A4 A2 A4 A4"), TUnicodeForm::None},
    UnicodeCase{"SjisFullBlockCutLead", FullBlockEndingIn(Hex("82")), TUnicodeForm::None},
    UnicodeCase{"JisEscapes", Hex("1B 24 42 46 7C 1B 28 42"), TUnicodeForm::None}),
    CaseName<UnicodeCase>);
// clang-format on

// --- ClassifyFile ---------------------------------------------------------------------------

struct ClassifyCase {
    std::string name;
    std::string bytes;
    // Settings
    uint8_t input;
    // Held as plain bytes, like the newline kind below, and cast to the enum types in the test
    // body.
    uint8_t output;
    // nlNone asks for newlines to be left as they are, so it cannot by itself cause a conversion,
    // not even together with force.
    uint8_t newline;
    // Applies the wanted newline kind without comparing it with the first newline found; it has no
    // effect on a file that is skipped as binary, as UTF-16 or as EUC and UTF-8 alike.
    bool force;
    // Results go to a separate file, so a file that needs no change, or a binary one, is still
    // expected to convert: it has to be copied. The UTF-16 and EUC-or-UTF-8 skips hold even then.
    bool toFile;
    // Outcome
    TFileState state; // fsConverting: convert; fsSkipped: skip
    // srNone in the rows that convert; a skipped row names why.
    TSkipReason reason;
    TFileImage icon;  // what an entry showing UnknownFileImage shows after the decision
    // The code the converter is to read the file as, which can differ from what the data shows: a
    // forced input code is reported unchanged, and an unidentified file written to another file is
    // treated as kcShiftJIS.
    TKanjiCode code;
    // The newline kind to write. It is nlNone when newlines stay as they are, which includes the
    // skipped rows and the case where the first newline is already the wanted one.
    TNewlineCode mode;
};

void PrintTo(const ClassifyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClassifyFileTest : public ::testing::TestWithParam<ClassifyCase> {
protected:
    // Static and free of the parameter, so the plain TEST_F tests at the end can use it too. Those
    // run on this same fixture without a parameter, and calling GetParam in them would fail.
    static TClassification Classify(const std::string& block, const TDetectSettings& settings = {})
    {
        return ClassifyFile(reinterpret_cast<const uint8_t*>(block.data()), block.size(), settings);
    }
};

TEST_P(ClassifyFileTest, SetsCodeModeAndOutcome)
{
    const ClassifyCase& c = GetParam();
    // Settings that the table has no column for keep their defaults.
    TDetectSettings settings;
    settings.InputKanjiCode = c.input;
    settings.OutputKanjiCode = static_cast<TOutputCode>(c.output);
    settings.OutputNewlineCode = static_cast<TNewlineCode>(c.newline);
    settings.ForceNewlineConv = c.force;
    settings.OutputToFile = c.toFile;
    const TClassification d = Classify(c.bytes, settings);
    // Converts() yields a bool; it is mapped to the two file states so that the table reads in the
    // terms of a file entry's state.
    EXPECT_EQ(d.Converts() ? fsConverting : fsSkipped, c.state);
    EXPECT_EQ(d.Reason, c.reason);
    // Icon is optional. When it is empty the entry keeps the image it had, which the table models
    // as UnknownFileImage. That is expected for files to convert and also for srNothingToDo, where
    // the data was not looked at and so nothing is known to show.
    EXPECT_EQ(d.Icon.value_or(UnknownFileImage), c.icon);
    EXPECT_EQ(d.DetectedCode, c.code);
    EXPECT_EQ(d.NewlineMode, c.mode);
}

// 82 A0 is one Shift-JIS pair and settles the code; the CR LF lets rows choose a wanted newline
// that matches or differs.
const std::string kSjis = Hex("82 A0 0D 0A"); // CR LF
const std::string kSjisLf = Hex("82 A0 0A 82 A0 0D 0A"); // first newline LF, later CR LF
const std::string kEuc = Hex("A4 A2 0A");
// An escape into two-byte mode, one character, an escape back to ASCII, then LF.
const std::string kJis = Hex("1B 24 42 24 22 1B 28 42 0A");
// E0 A1 is a possible pair in Shift-JIS and in EUC, and nothing after it decides. With LF wanted
// the file is still converted for its newline alone; with CR LF wanted nothing is left to do and
// it is skipped.
const std::string kAmbiguous = Hex("E0 A1 0D 0A");
// 95 + 1 + 4 makes 100 bytes, and 32 * 4 = 128 exceeds 100, so it counts as binary. The CR is
// followed by a NUL and is thus a lone CR. BinaryToFileCopied relies on that: LF is wanted and
// differs, yet the copy keeps its newlines unless the conversion is forced.
const std::string kBinary = std::string(95, 'a') + "\r" + std::string(4, '\0'); // 4 in 100, CR newline
const std::string kUtf8 = Hex("E5 BD A2 E5 BC 8F 0A");                          // 形式 LF
// One NUL in eight bytes would already make this binary (32 > 8), so the srUtf16 rows also prove
// that the Unicode test comes before the binary one.
const std::string kUtf16 = Hex("FF FE") + Hex("62 5F 0F 5F 0A 00");              // 形式 LF, little-endian
// Apart from the mark it is plain ASCII, so the mark is the sole reason for kcUTF8.
const std::string kUtf8Mark = Hex("EF BB BF") + "abc\r\n";                       // the mark alone, CR LF
// As UTF-8, C7 carries the bits 00111 and AF the bits 101111, which join to 1EF hex. As EUC it is
// an ordinary pair, so the bytes cannot tell which was meant. Converting into Shift-JIS, EUC or
// JIS is refused with srUtf8, even with a forced newline; a mark in front or a forced input code
// removes the doubt.
const std::string kEucOrUtf8 = Hex("C7 AF 0A");                                  // EUC 年, or UTF-8 U+01EF

// Zero in the input column leaves the code to detection; the other rows force kcShiftJIS, kcEUC,
// kcJIS or kInputUTF8. Forcing the same code in and out gives srNothingToDo for Shift-JIS, EUC and
// UTF-8 when no newline or separate file is wanted, but forced JIS into JIS is rewritten all the
// same.
constexpr uint8_t kAuto = 0;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Detect, ClassifyFileTest, ::testing::Values(
    // name                         bytes    in  out  newline force file   state        reason             icon                code       mode
    ClassifyCase{"AsciiNoKanji",     "text\r\n", kAuto, ocShiftJIS, nlNone, false, false, fsSkipped, srNoKanji, AsciiFileImage, kcAscii, nlNone},
    ClassifyCase{"AsciiNewlineNeeded", "a\nb\n", kAuto, ocEUC, nlCRLF, false, false, fsConverting, srNone, UnknownFileImage, kcAscii, nlCRLF},
    ClassifyCase{"AsciiNewlineAlreadyWanted", "a\r\nb\n", kAuto, ocEUC, nlCRLF, false, false, fsSkipped, srNoKanji, AsciiFileImage, kcAscii, nlNone},
    ClassifyCase{"AlreadySjis",      kSjis,   kAuto, ocShiftJIS, nlNone, false, false, fsSkipped, srAlreadyShiftJIS, ShiftJISFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"AlreadyEuc",       kEuc,    kAuto, ocEUC, nlNone, false, false, fsSkipped, srAlreadyEUC, EUCFileImage, kcEUC, nlNone},
    ClassifyCase{"AlreadyJis",       kJis,    kAuto, ocJIS, nlNone, false, false, fsSkipped, srAlreadyJIS, JISFileImage, kcJIS, nlNone},
    ClassifyCase{"CannotIdentify",   kAmbiguous, kAuto, ocShiftJIS, nlNone, false, false, fsSkipped, srCannotIdentify, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"CannotIdentifyForEuc", kAmbiguous, kAuto, ocEUC, nlCRLF, false, false, fsSkipped, srCannotIdentify, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"UnknownNewlineNeeded", kAmbiguous, kAuto, ocEUC, nlLF, false, false, fsConverting, srNone, UnknownFileImage, kcUnknown, nlLF},
    // Only the first newline is compared with the wanted kind.
    ClassifyCase{"FirstNewlineAlreadyWanted", kSjisLf, kAuto, ocShiftJIS, nlLF, false, false, fsSkipped, srAlreadyShiftJIS, ShiftJISFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"FirstNewlineDiffers", kSjis, kAuto, ocShiftJIS, nlLF, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlLF},
    ClassifyCase{"NoNewlineFound",   Hex("82 A0"), kAuto, ocShiftJIS, nlCRLF, false, false, fsSkipped, srAlreadyShiftJIS, ShiftJISFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"CrEndsBlock",      Hex("82 A0 0D"), kAuto, ocShiftJIS, nlLF, false, false, fsSkipped, srAlreadyShiftJIS, ShiftJISFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"SjisToEuc",        kSjis,   kAuto, ocEUC, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"JisToSjis",        kJis,    kAuto, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcJIS, nlNone},
    ClassifyCase{"EucToJisWithNewline", kEuc, kAuto, ocJIS, nlCR, false, false, fsConverting, srNone, UnknownFileImage, kcEUC, nlCR},
    // A binary skip stops before the newline decision, even a forced one.
    ClassifyCase{"BinarySkipped",    kBinary, kAuto, ocShiftJIS, nlLF, true, false, fsSkipped, srBinary, BinaryFileImage, kcBinary, nlNone},
    ClassifyCase{"BinaryToFileCopied", kBinary, kAuto, ocEUC, nlLF, false, true, fsConverting, srNone, UnknownFileImage, kcBinary, nlNone},
    ClassifyCase{"BinaryToFileForcedNewline", kBinary, kAuto, ocEUC, nlLF, true, true, fsConverting, srNone, UnknownFileImage, kcBinary, nlLF},
    ClassifyCase{"AsciiToFile",      "abc",   kAuto, ocJIS, nlNone, false, true, fsConverting, srNone, UnknownFileImage, kcAscii, nlNone},
    ClassifyCase{"SameCodeToFile",   kSjis,   kAuto, ocShiftJIS, nlNone, false, true, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"UnknownToFileAsSjis", kAmbiguous, kAuto, ocEUC, nlNone, false, true, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    // Forced input codes: no look at the data, no binary test.
    ClassifyCase{"ForcedEucNothingToDo", kSjis, kcEUC, ocEUC, nlNone, false, false, fsSkipped, srNothingToDo, UnknownFileImage, kcEUC, nlNone},
    ClassifyCase{"ForcedSjisBinaryDataNothingToDo", kBinary, kcShiftJIS, ocShiftJIS, nlNone, false, false, fsSkipped, srNothingToDo, UnknownFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"ForcedSjisBinaryDataConverted", kBinary, kcShiftJIS, ocEUC, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"ForcedJisRewritten", kJis, kcJIS, ocJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcJIS, nlNone},
    ClassifyCase{"ForcedSameCodeNewlineNeeded", kSjis, kcShiftJIS, ocShiftJIS, nlLF, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlLF},
    ClassifyCase{"ForcedOverData",   kEuc,    kcShiftJIS, ocJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    // ForceNewlineConv applies the wanted kind whatever the file holds.
    ClassifyCase{"ForcedNewlineAlreadyLf", Hex("82 A0 0A"), kAuto, ocShiftJIS, nlLF, true, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlLF},
    ClassifyCase{"ForcedNewlineNoNewline", Hex("82 A0"), kAuto, ocShiftJIS, nlCRLF, true, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlCRLF},
    ClassifyCase{"ForcedNewlineNone", kSjis, kAuto, ocShiftJIS, nlNone, true, false, fsSkipped, srAlreadyShiftJIS, ShiftJISFileImage, kcShiftJIS, nlNone},
    // Unicode text is never read as a kanji code, whatever the mode; a forced code still is.
    ClassifyCase{"Utf8Converted",    kUtf8,   kAuto, ocEUC, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"Utf8ToFile",       kUtf8,   kAuto, ocShiftJIS, nlCRLF, true, true, fsConverting, srNone, UnknownFileImage, kcUTF8, nlCRLF},
    ClassifyCase{"AlreadyUtf8",      kUtf8,   kAuto, ocUTF8, nlNone, false, false, fsSkipped, srAlreadyUTF8, UTF8FileImage, kcUTF8, nlNone},
    ClassifyCase{"AlreadyUtf8ToFile", kUtf8,  kAuto, ocUTF8, nlNone, false, true, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"Utf16SkippedNotBinary", kUtf16, kAuto, ocShiftJIS, nlNone, false, false, fsSkipped, srUtf16, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"Utf16SkippedToFile", kUtf16, kAuto, ocEUC, nlNone, false, true, fsSkipped, srUtf16, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"Utf8ForcedAsEuc",  kUtf8,   kcEUC, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcEUC, nlNone},
    ClassifyCase{"Utf8ToJis",        kUtf8,   kAuto, ocJIS, nlCR, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlCR},
    ClassifyCase{"Utf8MarkAlone",    kUtf8Mark, kAuto, ocEUC, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"AlreadyUtf8Mark",  kUtf8Mark, kAuto, ocUTF8, nlCRLF, false, false, fsSkipped, srAlreadyUTF8, UTF8FileImage, kcUTF8, nlNone},
    // UTF-8 wanted: the newline alone is converted, as for the other codes.
    ClassifyCase{"Utf8NewlineOnly",  kUtf8,   kAuto, ocUTF8, nlCRLF, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlCRLF},
    ClassifyCase{"Utf8NewlineAlreadyWanted", kUtf8, kAuto, ocUTF8, nlLF, false, false, fsSkipped, srAlreadyUTF8, UTF8FileImage, kcUTF8, nlNone},
    ClassifyCase{"Utf8ForcedNewline", kUtf8,  kAuto, ocUTF8, nlLF, true, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlLF},
    ClassifyCase{"SjisToUtf8",       kSjis,   kAuto, ocUTF8, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcShiftJIS, nlNone},
    ClassifyCase{"JisToUtf8",        kJis,    kAuto, ocUTF8, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcJIS, nlNone},
    ClassifyCase{"AsciiIntoUtf8",    "text\n", kAuto, ocUTF8, nlNone, false, false, fsSkipped, srNoKanji, AsciiFileImage, kcAscii, nlNone},
    ClassifyCase{"CannotIdentifyIntoUtf8", kAmbiguous, kAuto, ocUTF8, nlNone, false, false, fsSkipped, srCannotIdentify, CantIdentFileImage, kcUnknown, nlNone},
    // Forced UTF-8: no look at the data, no binary test, no Unicode guard.
    ClassifyCase{"ForcedUtf8OverSjis", kSjis, kInputUTF8, ocEUC, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"ForcedUtf8BinaryData", kBinary, kInputUTF8, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"ForcedUtf8OverUtf16", kUtf16, kInputUTF8, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"ForcedUtf8NothingToDo", kUtf8, kInputUTF8, ocUTF8, nlNone, false, false, fsSkipped, srNothingToDo, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"ForcedUtf8NewlineNeeded", kUtf8, kInputUTF8, ocUTF8, nlCRLF, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlCRLF},
    ClassifyCase{"ForcedUtf8ToFile", kUtf8,   kInputUTF8, ocUTF8, nlNone, false, true, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    // Text that is EUC and UTF-8 alike is not rewritten as either into another code; into
    // UTF-8 it is UTF-8, whose bytes stay.
    ClassifyCase{"EucOrUtf8Skipped", kEucOrUtf8, kAuto, ocShiftJIS, nlNone, false, false, fsSkipped, srUtf8, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"EucOrUtf8SkippedForEuc", kEucOrUtf8, kAuto, ocEUC, nlCRLF, true, false, fsSkipped, srUtf8, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"EucOrUtf8SkippedToFile", kEucOrUtf8, kAuto, ocJIS, nlNone, false, true, fsSkipped, srUtf8, CantIdentFileImage, kcUnknown, nlNone},
    ClassifyCase{"EucOrUtf8IntoUtf8", kEucOrUtf8, kAuto, ocUTF8, nlNone, false, false, fsSkipped, srAlreadyUTF8, UTF8FileImage, kcUTF8, nlNone},
    ClassifyCase{"EucOrUtf8NewlineIntoUtf8", kEucOrUtf8, kAuto, ocUTF8, nlCRLF, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlCRLF},
    ClassifyCase{"EucOrUtf8WithMark", Hex("EF BB BF") + kEucOrUtf8, kAuto, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcUTF8, nlNone},
    ClassifyCase{"EucOrUtf8ForcedAsEuc", kEucOrUtf8, kcEUC, ocShiftJIS, nlNone, false, false, fsConverting, srNone, UnknownFileImage, kcEUC, nlNone}),
    CaseName<ClassifyCase>);
// clang-format on

// Files of one or two characters in each code, alone and with a newline: the UTF-8 ones are
// UTF-8, the others what the kanji-code detection makes of them. Text that reads as UTF-8 and
// as another code alike is not converted into another code.
TEST(ShortTextTest, EachCodeIsToldApart)
{
    // The two expected codes differ only for bytes that read as UTF-8 and as EUC alike: kcUnknown
    // when EUC is wanted, kcUTF8 when UTF-8 is wanted, because then the bytes can stay as they
    // are.
    struct Row {
        const char* name;
        std::string bytes;
        TKanjiCode code;         // wanted EUC
        TKanjiCode intoUtf8Code; // wanted UTF-8
    };
    // Several rows record what the rules yield, not the code in the row's name. B1 B2 is two
    // Shift-JIS katakana but comes out as EUC, being a possible EUC pair, and a single B1 has no
    // partner and ends as kcAscii. The EUC row A6 C1 A6 C2 is not in doubt, since A6 cannot start
    // a UTF-8 character, whereas CE B1 CE B2 is well formed in both.
    const Row rows[] = {
        {"日 Shift-JIS", Hex("93 FA"), kcShiftJIS, kcShiftJIS},
        {"日 EUC", Hex("C6 FC"), kcEUC, kcEUC},
        {"日 JIS", Hex("1B 24 42 46 7C 1B 28 42"), kcJIS, kcJIS},
        {"日 UTF-8", Hex("E6 97 A5"), kcUTF8, kcUTF8},
        {"漢字 Shift-JIS", Hex("8A BF 8E 9A"), kcShiftJIS, kcShiftJIS},
        {"漢字 EUC", Hex("B4 C1 BB FA"), kcEUC, kcEUC},
        {"漢字 JIS", Hex("1B 24 42 34 41 3B 7A 1B 28 42"), kcJIS, kcJIS},
        {"漢字 UTF-8", Hex("E6 BC A2 E5 AD 97"), kcUTF8, kcUTF8},
        {"あ Shift-JIS", Hex("82 A0"), kcShiftJIS, kcShiftJIS},
        {"あ EUC", Hex("A4 A2"), kcEUC, kcEUC},
        {"あ JIS", Hex("1B 24 42 24 22 1B 28 42"), kcJIS, kcJIS},
        {"あ UTF-8", Hex("E3 81 82"), kcUTF8, kcUTF8},
        {"ア UTF-8", Hex("E3 82 A2"), kcUTF8, kcUTF8},
        {"αβ EUC", Hex("A6 C1 A6 C2"), kcEUC, kcEUC},
        {"αβ UTF-8", Hex("CE B1 CE B2"), kcUnknown, kcUTF8}, // also EUC 留硫
        {"年 EUC", Hex("C7 AF"), kcUnknown, kcUTF8},           // also UTF-8 U+01EF
        {"年 UTF-8", Hex("E5 B9 B4"), kcUTF8, kcUTF8},
        {"〜 EUC", Hex("A1 C1"), kcEUC, kcEUC},
        {"〜 UTF-8", Hex("E3 80 9C"), kcUTF8, kcUTF8},
        {"① Shift-JIS", Hex("87 40"), kcShiftJIS, kcShiftJIS},
        {"① UTF-8", Hex("E2 91 A0"), kcUTF8, kcUTF8},
        // Half-width katakana, read as the kanji-code detection has always read them.
        {"ｱ Shift-JIS", Hex("B1"), kcAscii, kcAscii},
        {"ｱ EUC", Hex("8E B1"), kcShiftJIS, kcShiftJIS},
        {"ｱ JIS", Hex("1B 28 49 31 1B 28 42"), kcAscii, kcAscii},
        {"ｱ UTF-8", Hex("EF BD B1"), kcUTF8, kcUTF8},
        {"ｱｲ Shift-JIS", Hex("B1 B2"), kcEUC, kcEUC},
        {"ｱｲ EUC", Hex("8E B1 8E B2"), kcShiftJIS, kcShiftJIS},
        {"ｱｲ UTF-8", Hex("EF BD B1 EF BD B2"), kcUTF8, kcUTF8},
        {"ﾃｨ Shift-JIS", Hex("C3 A8"), kcUnknown, kcUTF8}, // also UTF-8 è
        {"ﾃｨ UTF-8", Hex("EF BE 83 EF BD A8"), kcUTF8, kcUTF8},
        {"半ｶﾅ Shift-JIS", Hex("94 BC B6 C5"), kcShiftJIS, kcShiftJIS},
        {"半ｶﾅ EUC", Hex("C8 BE 8E B6 8E C5"), kcEUC, kcEUC},
        {"半ｶﾅ UTF-8", Hex("E5 8D 8A EF BD B6 EF BE 85"), kcUTF8, kcUTF8},
    };
    for (const Row& r : rows) {
        // The newline gives the last byte a successor, which could change how a lone lead such as
        // B1 is read; the expected codes have to hold with and without it.
        for (const char* newline : {"", "\n", "\r\n"}) {
            SCOPED_TRACE(testing::Message() << r.name << (*newline ? " with a newline" : ""));
            const std::string text = r.bytes + newline;
            // Sets the output code alone, so input code, newline kind and the two flags keep their
            // defaults. It reads text by reference and is used only within this pass of the loop.
            const auto classify = [&](TOutputCode wanted) {
                TDetectSettings settings;
                settings.OutputKanjiCode = wanted;
                return ClassifyFile(Bytes(text), text.size(), settings);
            };
            const TClassification intoEuc = classify(ocEUC);
            EXPECT_EQ(intoEuc.DetectedCode, r.code);
            // kcUnknown is also the result for pairs that fit Shift-JIS and EUC and for UTF-16, so
            // the reason is checked to make sure that the doubt about UTF-8 caused the refusal.
            if (r.code == kcUnknown && r.intoUtf8Code == kcUTF8) {
                EXPECT_EQ(intoEuc.Reason, srUtf8);
            }
            const TClassification intoUtf8 = classify(ocUTF8);
            EXPECT_EQ(intoUtf8.DetectedCode, r.intoUtf8Code);
            // Comparing two booleans checks both directions: UTF-8 text must be skipped as already
            // UTF-8, and no other text may be given that reason.
            EXPECT_EQ(intoUtf8.Reason == srAlreadyUTF8, r.intoUtf8Code == kcUTF8);
        }
    }
}

// Only the first block's BytesRead bytes are examined: stale bytes of an earlier file behind
// them must not count.
TEST_F(ClassifyFileTest, LooksOnlyAtBytesRead)
{
    // The first ten bytes are the ASCII text; the rest plays the part of leftovers. Were it
    // examined, the 2000 NULs would make the block binary, and without them 82 A0 would make it
    // Shift-JIS.
    const std::string buffer = "plain text" + Hex("82 A0") + std::string(2000, '\0');
    // The count of 10 is the length of the text, passed by hand because the Classify helper would
    // hand over the whole buffer.
    const TClassification d = ClassifyFile(reinterpret_cast<const uint8_t*>(buffer.data()), 10, {});
    EXPECT_FALSE(d.Converts());
    EXPECT_EQ(d.Reason, srNoKanji);
    EXPECT_EQ(d.DetectedCode, kcAscii);
}

// A first block of 32768 ASCII bytes is ASCII, whatever follows in the file.
TEST_F(ClassifyFileTest, FullAsciiBlockHasNoKanji)
{
    // The newline takes the last of the kBufferSize bytes, so the block is exactly full and the
    // scans have to run to its end without finding any evidence of a kanji code.
    const TClassification d = Classify(std::string(TConvEngine::kBufferSize - 1, 'a') + "\n");
    EXPECT_EQ(d.Reason, srNoKanji);
    EXPECT_EQ(d.DetectedCode, kcAscii);
}

} // namespace
