// Every code of each legacy code into UTF-8 against glibc's converters (iconv(3), the same
// tables as the iconv command): each code is converted alone by iconv, and all of them in one
// text by the converters, one code a line, with replacements on. Where iconv has a character
// the converters must give it; where it has none, U+FFFD, except where the converters read a
// code on purpose as CP932 reads it (the table below).

#include "engine/conv_engine.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace moj::test;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// One glibc converter into UTF-8.
class Iconv {
public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Iconv()
    {
        if (Opened())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The UTF-8 of bytes converted whole, or nothing when iconv refuses any of them.
    std::optional<std::string> operator()(std::string_view bytes)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in(bytes);
        char out[64];
        char* inPos = in.data();
        size_t inLeft = in.size();
        char* outPos = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &inPos, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return std::nullopt;
        if (iconv(cd_, nullptr, nullptr, &outPos, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        return std::string(out, outPos);
    }

private:
    iconv_t cd_;
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// The Shift-JIS pair of JIS row and cell (both from 1, rows up to 120 in Shift-JIS's own
// numbering of F0 to FC).
std::string SjisOf(int row, int cell)
{
    const int li = (row - 1) / 2;
    const int t = (row - 1) % 2 * 94 + cell - 1;
    return {static_cast<char>(li < 31 ? 0x81 + li : 0xC1 + li), static_cast<char>(t < 0x3F ? 0x40 + t : 0x41 + t)};
}

std::string EucOf(int row, int cell)
{
    return {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
}

std::string JisOf(int row, int cell)
{
    return "\x1B$B" + std::string{static_cast<char>(0x20 + row), static_cast<char>(0x20 + cell)} + "\x1B(B";
}

// One code of a run: its bytes, what iconv makes of them, and, where iconv has nothing, what
// the converters give on purpose instead (else U+FFFD).
struct Code {
    std::string Bytes;
    std::optional<std::string> Oracle;
    std::optional<std::string> OnPurpose;
    int Row = 0;
};

struct Tally {
    size_t Matched = 0;
    std::set<int> OnPurposeRows;
};

// Converts every code in one text and holds each line to its code.
Tally CheckCodes(TKanjiCode from, uint8_t mapping, const std::vector<Code>& codes)
{
    std::string text;
    for (const Code& c : codes)
        text += c.Bytes + "\n";
    const ConverterOutcome out = RunConverterOutcome({from, ocUTF8, nlNone, esBJ, false, mapping, true}, text);
    EXPECT_EQ(out.Stop, srNone);
    const std::vector<std::string> lines = SplitLines(out.Output);
    Tally tally;
    if (lines.size() != codes.size()) {
        ADD_FAILURE() << lines.size() << " lines for " << codes.size() << " codes";
        return tally;
    }
    size_t failures = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const Code& c = codes[i];
        const std::string& want = c.Oracle ? *c.Oracle : c.OnPurpose ? *c.OnPurpose : kReplacement;
        if (lines[i] != want) {
            if (++failures <= 10)
                ADD_FAILURE() << "code " << ToHex(c.Bytes) << ": got " << ToHex(lines[i]) << ", want " << ToHex(want)
                              << (c.Oracle ? " (iconv)" : c.OnPurpose ? " (as CP932)" : " (none)");
            continue;
        }
        if (c.Oracle)
            ++tally.Matched;
        else if (c.OnPurpose)
            tally.OnPurposeRows.insert(c.Row);
    }
    EXPECT_EQ(failures, 0u);
    return tally;
}

class Utf8TableOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!cp932.Opened() || !eucJp.Opened() || !iso2022Jp.Opened())
            GTEST_SKIP() << "glibc's gconv modules for CP932, EUC-JP and ISO-2022-JP are missing";
    }
    Iconv cp932{"CP932"};
    Iconv eucJp{"EUC-JP"};
    Iconv iso2022Jp{"ISO-2022-JP"};
};

// Rows that the converters read as CP932 reads the same row in Shift-JIS, where EUC-JP and
// ISO-2022-JP have nothing: MOJ writes these rows into EUC and JIS itself.
const std::set<int> kCp932OnlyRows = {13, 89, 90, 91, 92}; // NEC row 13, the NEC-selected IBM extensions

TEST_F(Utf8TableOracle, EveryEucAndJisCodeAsEucJpAndIso2022JpReadIt)
{
    struct Run {
        const char* name;
        TKanjiCode from;
        std::function<std::string(int, int)> bytes;
        Iconv* oracle;
    };
    for (const Run& run : {Run{"EUC", kcEUC, EucOf, &eucJp}, Run{"JIS", kcJIS, JisOf, &iso2022Jp}}) {
        SCOPED_TRACE(run.name);
        std::vector<Code> codes;
        for (int row = 1; row <= 94; ++row)
            for (int cell = 1; cell <= 94; ++cell) {
                Code c{run.bytes(row, cell), (*run.oracle)(run.bytes(row, cell)), std::nullopt, row};
                if (!c.Oracle && kCp932OnlyRows.count(row))
                    c.OnPurpose = cp932(SjisOf(row, cell));
                codes.push_back(std::move(c));
            }
        const Tally tally = CheckCodes(run.from, 0, codes);
        EXPECT_GT(tally.Matched, 6800u) << "JIS X 0208 has 6879 characters";
        EXPECT_EQ(tally.OnPurposeRows, kCp932OnlyRows);
    }
}

// With UnicodeMapping 1 an EUC or JIS code is read as CP932 reads the same place in
// Shift-JIS, everywhere.
TEST_F(Utf8TableOracle, EveryEucAndJisCodeInTheCp932Form)
{
    for (const TKanjiCode from : {kcEUC, kcJIS}) {
        SCOPED_TRACE(testing::Message() << "code " << int(from));
        std::vector<Code> codes;
        for (int row = 1; row <= 94; ++row)
            for (int cell = 1; cell <= 94; ++cell)
                codes.push_back({from == kcEUC ? EucOf(row, cell) : JisOf(row, cell), cp932(SjisOf(row, cell)), {}, row});
        EXPECT_GT(CheckCodes(from, 1, codes).Matched, 7000u);
    }
}

TEST_F(Utf8TableOracle, EveryShiftJisCodeAsCp932ReadsIt)
{
    std::vector<Code> codes;
    for (int row = 1; row <= 120; ++row)
        for (int cell = 1; cell <= 94; ++cell)
            codes.push_back({SjisOf(row, cell), cp932(SjisOf(row, cell)), {}, row});
    // One-byte codes, the half-width katakana among them; a lead byte alone is no character.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        codes.push_back({one, cp932(one), {}, 0});
    }
    const Tally tally = CheckCodes(kcShiftJIS, 0, codes);
    EXPECT_GT(tally.Matched, 9600u) << "JIS X 0208, the extensions, the user-defined area and kana";
    EXPECT_TRUE(tally.OnPurposeRows.empty());
}

// With UnicodeMapping 2 a Shift-JIS code is read as EUC-JP reads the same place, where
// EUC-JP has a character; elsewhere as CP932 reads it.
TEST_F(Utf8TableOracle, EveryShiftJisCodeInTheJisForm)
{
    std::vector<Code> codes;
    size_t differ = 0;
    for (int row = 1; row <= 120; ++row)
        for (int cell = 1; cell <= 94; ++cell) {
            const std::optional<std::string> euc = row <= 94 ? eucJp(EucOf(row, cell)) : std::nullopt;
            const std::optional<std::string> cp = cp932(SjisOf(row, cell));
            differ += euc && cp && *euc != *cp ? 1 : 0;
            codes.push_back({SjisOf(row, cell), euc ? euc : cp, {}, row});
        }
    CheckCodes(kcShiftJIS, 2, codes);
    EXPECT_EQ(differ, 6u) << "the codes the two forms disagree on";
}

TEST_F(Utf8TableOracle, EveryJisX0212CodeAndKanaAsEucJpReadsThem)
{
    std::vector<Code> codes;
    for (int row = 1; row <= 94; ++row)
        for (int cell = 1; cell <= 94; ++cell) {
            const std::string bytes = "\x8F" + EucOf(row, cell);
            codes.push_back({bytes, eucJp(bytes), {}, 0});
        }
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const std::string bytes = "\x8E" + std::string(1, static_cast<char>(b));
        codes.push_back({bytes, eucJp(bytes), {}, 0});
    }
    EXPECT_EQ(CheckCodes(kcEUC, 0, codes).Matched, 6067u + 63u);
}

} // namespace
