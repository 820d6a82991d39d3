// Detection over the corpus: every first block a file of it could have, in each code, is
// found to be in that code; the UTF-16 text is skipped.

#include "engine/detect.h"
#include "oracle/oracle_corpus.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using moj::test::ReadFile;
using moj::test::ToHex;

class DetectCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = moj::test::CompleteCorpusDir();
        MOJ_REQUIRE_CORPUS(dir_);
    }

    std::string Corpus(const char* name) const { return ReadFile(dir_ + "/" + name); }

private:
    std::string dir_;
};

TClassification Classify(std::string_view block, TOutputCode wanted)
{
    TDetectSettings settings;
    settings.OutputKanjiCode = wanted;
    return ClassifyFile(reinterpret_cast<const uint8_t*>(block.data()), block.size(), settings);
}

// Bytes beyond ASCII, or in JIS a kanji escape.
bool HoldsKanji(std::string_view text, TKanjiCode code)
{
    if (code == kcJIS)
        return text.find("\x1B$") != std::string_view::npos;
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

TEST_F(DetectCorpus, EveryFirstBlockIsFoundInItsCode)
{
    struct Row {
        const char* file;
        TKanjiCode code;
        TOutputCode wanted; // another code, so that every block is converted
    };
    const Row rows[] = {
        {"sjis.txt", kcShiftJIS, ocUTF8},
        {"euc.txt", kcEUC, ocUTF8},
        {"jis.txt", kcJIS, ocUTF8},
        {"utf8.txt", kcUTF8, ocShiftJIS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string text = Corpus(r.file);
        // Blocks begin at a line, as a file does, and are as long as a first block.
        size_t blocks = 0;
        size_t failures = 0;
        for (size_t at = 0; at < text.size();) {
            const std::string_view block = std::string_view(text).substr(at, kFirstBlockSize);
            const TClassification c = Classify(block, r.wanted);
            const TKanjiCode expected = HoldsKanji(block, r.code) ? r.code : kcAscii;
            ++blocks;
            if ((c.DetectedCode != expected || (expected != kcAscii && !c.Converts())) && ++failures <= 5)
                ADD_FAILURE() << "block at " << at << ": code " << int(c.DetectedCode) << ", reason " << int(c.Reason)
                              << "; begins " << ToHex(block.substr(0, 24));
            const size_t lastNewline = block.size() < kFirstBlockSize ? std::string_view::npos : block.rfind('\n');
            at = lastNewline == std::string_view::npos || lastNewline == 0 ? at + block.size() : at + lastNewline + 1;
        }
        EXPECT_EQ(failures, 0u) << "of " << blocks << " blocks";
        EXPECT_GT(blocks, 10u);
    }

    const TClassification utf16 = Classify(std::string_view(Corpus("utf16.txt")).substr(0, kFirstBlockSize), ocUTF8);
    EXPECT_EQ(utf16.Reason, srUtf16);
    EXPECT_EQ(utf16.DetectedCode, kcUnknown);
}

} // namespace
