// Micro-benchmarks over generated Japanese text in the temporary directory (so in the page
// cache): the converters with the output stage, and whole file jobs, in bytes of input per
// second.

#include "engine/conv_engine.h"
#include "engine/pair_arithmetic.h"
#include "platform/fs/file_system.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kTextSize = 8u << 20;

// Lines of ASCII words (man-page markup, mostly) and runs of hiragana, katakana and level-1
// kanji, newline LF: about the mix of the Japanese manual pages, whose ASCII runs average
// some 20 bytes and whose kanji runs some 12 characters.
struct Texts {
    std::string Sjis;
    std::string Euc;
};

Texts MakeTexts()
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> cell(0x21, 0x7E);
    std::uniform_int_distribution<int> kanjiRow(0x30, 0x4F);
    std::uniform_int_distribution<int> words(1, 6);
    std::uniform_int_distribution<int> runLength(1, 24);
    static const char* const kWords[] = {".TP", "\\fB", "\\fR", "-x", "file", "the", ".B", "option", "0", "(1)", "--help"};
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);

    Texts texts;
    texts.Sjis.reserve(kTextSize + 256);
    texts.Euc.reserve(kTextSize + 256);
    while (texts.Sjis.size() < kTextSize) {
        bool ascii = percent(random) < 50;
        for (int column = 0; column < 60; ascii = !ascii) {
            if (ascii) {
                for (int n = words(random); n > 0; --n) {
                    const std::string w = std::string(kWords[word(random)]) + " ";
                    texts.Sjis += w;
                    texts.Euc += w;
                    column += static_cast<int>(w.size());
                }
                continue;
            }
            for (int n = runLength(random); n > 0; --n) {
                const int kind = percent(random);
                const int row = kind < 40 ? 0x24 : kind < 50 ? 0x25 : kanjiRow(random);
                const int col = row == 0x24 ? 0x21 + cell(random) % 0x53 : row == 0x25 ? 0x21 + cell(random) % 0x56 : cell(random);
                const BytePair s = JisPairToSjis(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
                texts.Sjis += static_cast<char>(s.First);
                texts.Sjis += static_cast<char>(s.Second);
                texts.Euc += static_cast<char>(row | 0x80);
                texts.Euc += static_cast<char>(col | 0x80);
                column += 2;
            }
        }
        texts.Sjis += '\n';
        texts.Euc += '\n';
    }
    return texts;
}

// The inputs, written once per process into a scratch directory: the generated text, or,
// when MOJ_BENCH_CORPUS names a directory holding sjis.txt and euc.txt (as
// tests/oracle/make_corpus.sh makes them), copies of those.
class Inputs {
public:
    Inputs()
    {
        const char* tmp = std::getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/moj_bench_XXXXXX";
        if (::mkdtemp(dir_.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        const char* corpus = std::getenv("MOJ_BENCH_CORPUS");
        Texts texts;
        if (corpus && *corpus) {
            texts.Sjis = Read(std::string(corpus) + "/sjis.txt");
            texts.Euc = Read(std::string(corpus) + "/euc.txt");
        } else {
            texts = MakeTexts();
        }
        Write(SjisPath(), texts.Sjis);
        Write(EucPath(), texts.Euc);
    }
    ~Inputs()
    {
        std::remove(SjisPath().c_str());
        std::remove(EucPath().c_str());
        std::remove(OutPath().c_str());
        ::rmdir(dir_.c_str());
    }
    std::string SjisPath() const { return dir_ + "/sjis.txt"; }
    std::string EucPath() const { return dir_ + "/euc.txt"; }
    std::string OutPath() const { return dir_ + "/out.txt"; }

private:
    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.empty()) {
            std::fprintf(stderr, "moj_bench: cannot read %s\n", path.c_str());
            std::exit(1);
        }
        return text;
    }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::string dir_;
};

const Inputs& TheInputs()
{
    static const Inputs inputs;
    return inputs;
}

// The converter and the output stage alone: ConvertStream and the last FlushOutput over the
// whole input, as the file job runs them once the first block is classified. Both files stay
// open; each iteration starts again at their beginning, so the output overwrites the same
// cached pages.
void Convert(benchmark::State& state, bool fromSjis, TOutputCode to, TNewlineCode newline)
{
    const Inputs& inputs = TheInputs();
    TConvSettings settings;
    settings.OutputKanjiCode = to;
    TConvEngine engine;
    engine.AllocBuffers();
    engine.UseSettings(settings);
    const std::string inPath = fromSjis ? inputs.SjisPath() : inputs.EucPath();
    const std::string outPath = inputs.OutPath();
    if (engine.InFile.Open(inPath.c_str(), moj::fs::OpenMode::ReadExclusive) != 0
        || engine.OutFile.Open(outPath.c_str(), moj::fs::OpenMode::CreateTruncate) != 0) {
        state.SkipWithError("cannot open the benchmark files");
        return;
    }
    engine.DetectedCode = fromSjis ? kcShiftJIS : kcEUC;
    engine.NewlineMode = newline;

    uint64_t bytes = 0;
    for (auto _ : state) {
        if (engine.InFile.Seek(0, SEEK_SET) != 0 || engine.OutFile.Seek(0, SEEK_SET) != 0) {
            state.SkipWithError("cannot rewind the benchmark files");
            return;
        }
        engine.StartOutputAt(0);
        engine.TotalRead = 0;
        engine.ReadNextBlock();
        engine.PendingCR = false;
        engine.WritePos = engine.ConvBuf;
        engine.ConvertStream();
        engine.FlushOutput();
        bytes += engine.TotalRead;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    (void)engine.OutFile.Close();
    (void)engine.InFile.Close();
    std::remove(outPath.c_str());
}

// The whole file job, output-to-file mode, into a new output file each time: the converter
// plus checking, opening, detection and closing. The old output is removed untimed.
void FileJob(benchmark::State& state, bool fromSjis, TOutputCode to, TNewlineCode newline)
{
    const Inputs& inputs = TheInputs();
    TConvSettings settings;
    settings.OutputKanjiCode = to;
    settings.OutputNewlineCode = newline;
    settings.OutputToFile = true;
    TConvEngine engine;
    engine.AllocBuffers();

    TMOJFile input;
    input.Path = fromSjis ? inputs.SjisPath() : inputs.EucPath();
    TMOJFile output;
    output.Path = inputs.OutPath();
    settings.OutputFileName = output.Path;
    engine.UseSettings(settings);
    const uint8_t expected = static_cast<uint8_t>(to * 16 + (fromSjis ? kcShiftJIS : kcEUC));

    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(output.Path.c_str());
        input.State = fsWaiting;
        output.State = fsWaiting;
        output.Conversion = 3;
        state.ResumeTiming();
        const TJobResult job = engine.RunJob(input, &output, TJobKind::Convert);
        if (!job.Converted || input.Conversion != expected) {
            state.SkipWithError("the input was not converted as expected");
            break;
        }
        bytes += engine.TotalRead;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    std::remove(output.Path.c_str());
}

void BM_SjisToEuc(benchmark::State& state) { Convert(state, true, ocEUC, nlNone); }
void BM_EucToSjis(benchmark::State& state) { Convert(state, false, ocShiftJIS, nlNone); }
void BM_SjisToJis(benchmark::State& state) { Convert(state, true, ocJIS, nlNone); }
void BM_SjisToEucCrLf(benchmark::State& state) { Convert(state, true, ocEUC, nlCRLF); }
void BM_SjisToUtf8(benchmark::State& state) { Convert(state, true, ocUTF8, nlNone); }
void BM_EucToUtf8(benchmark::State& state) { Convert(state, false, ocUTF8, nlNone); }
void BM_FileJobSjisToEuc(benchmark::State& state) { FileJob(state, true, ocEUC, nlNone); }
void BM_FileJobSjisToEucCrLf(benchmark::State& state) { FileJob(state, true, ocEUC, nlCRLF); }

BENCHMARK(BM_SjisToEuc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToEucCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EucToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileJobSjisToEuc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileJobSjisToEucCrLf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
