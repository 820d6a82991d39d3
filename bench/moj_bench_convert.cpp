// moj-bench-convert: one file through the real file job, for timing against other converters
// from a shell. Output-to-file mode writes a new OUT; --overwrite converts IN in place.

#include "engine/conv_engine.h"
#include "engine/outcome_text.h"
#include "platform/exceptions.h"
#include "platform/fs/file_system.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: moj-bench-convert [--to sjis|euc|jis|utf8] [--mapping 0-2] [--escape 0-3] [--newline none|crlf|lf|cr] [--seven]"
    " [--force-newline] [--in auto|sjis|euc|jis] [--overwrite] IN [OUT]\n";

// Prints the problem, if there is one, above the usage text and returns 2, so that main can end by
// returning its result. Exit status 2 thus means a bad command line, while 1 is left for a
// conversion that threw.
int Usage(const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "moj-bench-convert: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Position of word in words, or nullopt.
std::optional<uint8_t> Pick(std::string_view word, std::initializer_list<std::string_view> words)
{
    // The index goes straight into a TConvSettings field, so each caller must list its words in
    // the order of that setting's values: "jis" in sjis, euc, jis, utf8 gives 2.
    uint8_t index = 0;
    for (std::string_view w : words) {
        if (w == word)
            return index;
        ++index;
    }
    return std::nullopt;
}

TMOJFile MakeEntry(const std::string& path)
{
    TMOJFile entry;
    entry.Path = moj::fs::FullPath(path);
    // FileName is cut from the resolved path, not from the word typed, so Path has to be set
    // first.
    entry.FileName = moj::fs::LastComponent(entry.Path);
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    TConvSettings settings;
    bool overwrite = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::optional<uint8_t> value;
        if (arg == "--to") {
            // hasValue is tested first, so ++i never steps past the last argument. The word after
            // the option is consumed whatever it looks like: in "--to --seven", "--seven" is taken
            // as the value and refused.
            if (!hasValue || !(value = Pick(argv[++i], {"sjis", "euc", "jis", "utf8"})))
                return Usage("--to takes sjis, euc, jis or utf8");
            settings.OutputKanjiCode = *value; // ocShiftJIS, ocEUC, ocJIS, ocUTF8
        } else if (arg == "--mapping") {
            if (!hasValue || !(value = Pick(argv[++i], {"0", "1", "2"})))
                return Usage("--mapping takes 0 to 2");
            settings.UnicodeMapping = *value;
        } else if (arg == "--escape") {
            if (!hasValue || !(value = Pick(argv[++i], {"0", "1", "2", "3"})))
                return Usage("--escape takes 0 to 3");
            settings.EscapeSequence = *value;
        } else if (arg == "--newline") {
            if (!hasValue || !(value = Pick(argv[++i], {"none", "crlf", "lf", "cr"})))
                return Usage("--newline takes none, crlf, lf or cr");
            settings.OutputNewlineCode = *value; // nlNone, nlCRLF, nlLF, nlCR
        } else if (arg == "--in") {
            if (!hasValue || !(value = Pick(argv[++i], {"auto", "sjis", "euc", "jis"})))
                return Usage("--in takes auto, sjis, euc or jis");
            settings.InputKanjiCode = *value; // 0 automatic, else kcShiftJIS, kcEUC, kcJIS
        } else if (arg == "--seven") {
            settings.SevenBitMode = true;
        } else if (arg == "--force-newline") {
            settings.ForceNewlineConv = true;
        } else if (arg == "--overwrite") {
            overwrite = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + std::string(arg)).c_str());
        } else {
            // Reached by a word without a leading "-", and also by a lone "-", which the length
            // test above keeps out of the options.
            files.emplace_back(arg);
        }
    }
    if (overwrite ? files.size() != 1 : files.size() != 2)
        return Usage(overwrite ? "--overwrite takes IN alone" : "IN and OUT are needed");

    TMOJFile input = MakeEntry(files[0]);
    // Stays empty when overwriting, and RunJob then gets a null pointer in place of an output
    // entry.
    std::optional<TMOJFile> output;
    settings.OutputToFile = !overwrite;
    if (!overwrite) {
        // A new output entry: nothing written into it yet, so its file is created afresh.
        output = MakeEntry(files[1]);
        output->State = fsWaiting;
        output->Conversion = kNoOutputCode;
        settings.OutputFileName = output->Path;
    }

    TConvEngine engine;
    engine.AllocBuffers();
    // The settings are handed over only now, once OutputToFile and OutputFileName agree with the
    // output entry.
    engine.UseSettings(settings);
    try {
        // Converted as a run marks it, for the row text below.
        if (engine.RunJob(input, output ? &*output : nullptr, TJobKind::Convert).Converted)
            input.State = fsConverted;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Exit status 0 means only that nothing was thrown: an input that RunJob did not report as
    // converted also ends here, without fsConverted set.
    std::printf("%s\n", OutcomeText(input, ltInputList).c_str());
    engine.FreeBuffers();
    return 0;
}
