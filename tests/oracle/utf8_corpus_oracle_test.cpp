// The man-page corpus (make_corpus.sh) into UTF-8 through the file job, with automatic
// detection and output to a file, against iconv on the same text: Shift-JIS as
// `iconv -f CP932` reads it, EUC and JIS as `iconv -f EUC-JP` and `-f ISO-2022-JP` read them
// (in the JIS form, the default for those codes) and as CP932 reads the Shift-JIS text (in the
// CP932 form).

#include "engine/conv_engine.h"
#include "vocabulary/mojfile.h"

#include "oracle/oracle_corpus.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace moj::test;

namespace {

// Whether an EUC line holds a pair of NEC row 13 or of the NEC-selected rows 89 to 92, which
// glibc's EUC-JP and ISO-2022-JP do not read.
bool HasCp932OnlyRow(std::string_view euc)
{
    for (size_t i = 0; i < euc.size(); ++i) {
        const auto b = static_cast<uint8_t>(euc[i]);
        if (b == 0x8F)
            i += 2;
        else if (b == 0x8E)
            ++i;
        else if (b >= 0xA1) {
            if (b == 0xAD || (b >= 0xF9 && b <= 0xFC))
                return true;
            ++i;
        }
    }
    return false;
}

// The six characters the JIS form gives where CP932's differs, as UTF-8.
std::string InJisForm(std::string text)
{
    const std::pair<std::string, std::string> forms[] = {
        {"\uFF5E", "\u301C"}, {"\u2225", "\u2016"}, {"\uFF0D", "\u2212"},
        {"\uFFE0", "\u00A2"}, {"\uFFE1", "\u00A3"}, {"\uFFE2", "\u00AC"},
    };
    for (const auto& [cp932, jis] : forms)
        for (size_t at = 0; (at = text.find(cp932, at)) != std::string::npos; at += jis.size())
            text.replace(at, cp932.size(), jis);
    return text;
}

class Utf8CorpusOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        corpus_ = CompleteCorpusDir();
        MOJ_REQUIRE_CORPUS(corpus_);
    }

    std::string Corpus(const char* name) const { return corpus_ + "/" + name; }

    // iconv's UTF-8 of a file; fails the test when iconv refuses any of it.
    std::string Iconv(const char* from, const std::string& path)
    {
        const std::string out = dir / ("iconv" + std::to_string(++outputs_));
        const std::string command = std::string("iconv -f ") + from + " -t UTF-8 '" + path + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFile(out);
    }

    // The file job's UTF-8 of a corpus file (a private copy of it), detected as `detected`.
    std::string Convert(const char* name, TKanjiCode detected, uint8_t mapping)
    {
        const std::string input = dir / ("in" + std::to_string(++outputs_));
        std::filesystem::copy_file(Corpus(name), input);
        TConvSettings settings;
        settings.OutputToFile = true;
        settings.OutputKanjiCode = ocUTF8;
        settings.UnicodeMapping = mapping;
        TMOJFile output;
        output.Path = dir / ("out" + std::to_string(outputs_));
        output.Conversion = kNoOutputCode;
        TMOJFile entry;
        entry.Path = input;
        entry.FileName = name;
        TConvEngine engine;
        engine.AllocBuffers();
        engine.UseSettings(settings);
        RunConvertJob(engine, entry, &output);
        EXPECT_EQ(entry.State, fsConverted) << name << " (reason " << int(entry.Reason) << ")";
        EXPECT_EQ(entry.Conversion, ocUTF8 * 16 + detected) << name;
        EXPECT_EQ(entry.Replaced, 0u);
        return ReadFile(output.Path);
    }

    TempDir dir;

private:
    std::string corpus_;
    int outputs_ = 0;
};

TEST_F(Utf8CorpusOracle, ShiftJisAsCp932ReadsIt)
{
    EXPECT_TRUE(Convert("sjis.txt", kcShiftJIS, 0) == Iconv("CP932", Corpus("sjis.txt")));
}

// The corpus's EUC and JIS texts are its Shift-JIS text: in the CP932 form they read alike,
// NEC row 13 among them.
TEST_F(Utf8CorpusOracle, EucAndJisInTheCp932FormAsTheShiftJisText)
{
    const std::string cp932 = Iconv("CP932", Corpus("sjis.txt"));
    EXPECT_TRUE(Convert("euc.txt", kcEUC, 1) == cp932);
    EXPECT_TRUE(Convert("jis.txt", kcJIS, 1) == cp932);
}

// In the JIS form (the default): as glibc's EUC-JP and ISO-2022-JP read every line they can
// read, and the whole as CP932 reads the Shift-JIS text but for the six characters of the
// form.
TEST_F(Utf8CorpusOracle, EucAndJisInTheJisFormAsEucJpAndIso2022JpReadThem)
{
    const std::string euc = Convert("euc.txt", kcEUC, 0);
    const std::string jis = Convert("jis.txt", kcJIS, 0);
    EXPECT_TRUE(euc == InJisForm(Iconv("CP932", Corpus("sjis.txt"))));
    EXPECT_TRUE(jis == euc);

    const std::string eucText = ReadFile(Corpus("euc.txt"));
    const std::string jisText = ReadFile(Corpus("jis.txt"));
    const std::vector<std::string_view> eucLines = Lines(eucText);
    const std::vector<std::string_view> jisLines = Lines(jisText);
    const std::vector<std::string_view> outLines = Lines(euc);
    ASSERT_EQ(eucLines.size(), jisLines.size());
    ASSERT_EQ(eucLines.size(), outLines.size());
    std::string eucRead, jisRead, expected;
    size_t left = 0;
    for (size_t i = 0; i < eucLines.size(); ++i) {
        if (HasCp932OnlyRow(eucLines[i])) {
            ++left;
            continue;
        }
        eucRead += eucLines[i];
        jisRead += jisLines[i];
        expected += outLines[i];
    }
    EXPECT_LT(left * 100, eucLines.size()) << left << " lines with NEC rows";
    WriteFile(dir / "euc-read", eucRead);
    WriteFile(dir / "jis-read", jisRead);
    EXPECT_TRUE(Iconv("EUC-JP", dir / "euc-read") == expected);
    EXPECT_TRUE(Iconv("ISO-2022-JP", dir / "jis-read") == expected);
}

} // namespace
