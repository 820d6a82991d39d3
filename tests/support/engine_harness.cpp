/*
 * Feeds bytes to the conversion engine through scratch files and reads back what it wrote. A
 * converter run builds a rig, sets the state ConvertStream starts from, flushes and closes the
 * output, then gathers text, stop reason and count. Flush and Stage skip the converters and put
 * bytes straight into ConvBuf, while Pending and Staged measure what still waits. Random JIS
 * input, a scoped environment and the marking of a job's entry serve other tests.
 */
#include "support/engine_harness.h"

#include "engine/errors.h"

#include <unistd.h>

#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

namespace moj::test {

EngineRig::EngineRig(std::string_view input, const TConvSettings& settings)
    : inPath_(dir_ / "input.bin"), outPath_(dir_ / "output.bin")
{
    WriteFile(inPath_, input);
    engine_.AllocBuffers();
    engine_.UseSettings(settings);
    if (engine_.InFile.Open(inPath_.c_str(), fs::OpenMode::ReadExclusive) != 0
        || engine_.OutFile.Open(outPath_.c_str(), fs::OpenMode::CreateTruncate) != 0)
        throw std::runtime_error("cannot open the harness files");
    engine_.PendingCR = false;
}

std::string EngineRig::Output() const
{
    return ReadFile(outPath_);
}

void EngineRig::Flush(std::string_view bytes)
{
    Fill(bytes);
    engine_.FlushOutput();
}

void EngineRig::Stage(std::string_view bytes)
{
    Fill(bytes);
    engine_.StageOutput();
    engine_.WaitForWriter();
}

void EngineRig::Fill(std::string_view bytes)
{
    // Exactly kBufferSize bytes are accepted; one more throws before anything is copied.
    if (bytes.size() > TConvEngine::kBufferSize)
        throw std::invalid_argument("more than one buffer");
    std::memcpy(engine_.ConvBuf, bytes.data(), bytes.size());
    // Set from the start of the buffer, so a fill replaces pending bytes instead of adding to
    // them.
    engine_.WritePos = engine_.ConvBuf + bytes.size();
}

size_t EngineRig::Pending() const
{
    return static_cast<size_t>(engine_.WritePos - engine_.ConvBuf);
}

size_t EngineRig::Staged() const
{
    return static_cast<size_t>(engine_.StagePos - engine_.StageStart);
}

std::string RunConverter(const ConverterRun& run, std::string_view input, bool* unconvertible)
{
    ConverterOutcome outcome = RunConverterOutcome(run, input);
    if (unconvertible != nullptr)
        *unconvertible = outcome.Stop != srNone;
    // A plain return would copy, since the implicit move covers whole locals and not their
    // members.
    return std::move(outcome.Output);
}

ConverterOutcome RunConverterOutcome(const ConverterRun& run, std::string_view input)
{
    TConvSettings settings;
    settings.OutputKanjiCode = run.To;
    settings.EscapeSequence = run.Escape;
    settings.SevenBitMode = run.SevenBit;
    settings.UnicodeMapping = run.Mapping;
    settings.UnconvertibleChars = run.Replace ? 1 : 0;
    settings.WriteUtf8Bom = run.Bom;

    EngineRig rig(input, settings);
    TConvEngine& engine = rig.Engine();
    engine.DetectedCode = run.From;
    engine.NewlineMode = run.Newline;
    engine.StopReason = srNone;
    engine.Replaced = 0;
    engine.ConvertStream();
    engine.FlushOutput();
    // The output is closed, and the result checked, before Output() reads the file back by its
    // path.
    Check(engine.OutFile.Close(), engine.OutFile);
    return {rig.Output(), engine.StopReason, engine.Replaced};
}

std::string RandomJisBytes(uint32_t seed, size_t size)
{
    using namespace std::string_view_literals;
    std::mt19937 random(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // The sv suffix keeps each length, so "\x00" is one NUL byte and not an empty piece. The seven
    // recognised sequences must stay in front, since case 3 draws from indexes 0 to 6.
    static constexpr std::string_view kPieces[] = {
        "\x1B$B"sv, "\x1B$@"sv, "\x1BK"sv, "\x1B(B"sv, "\x1B(J"sv, "\x1B(H"sv, "\x1BH"sv,            // recognised
        "\x1B$"sv, "\x1B("sv, "\x1B"sv, "\x1B$A"sv, "\x1B(I"sv, "\x1B\x1B"sv, "\x1B$\x1B"sv, "\x1B\x0E"sv, // not
        "\x0E"sv, "\x0F"sv, "\n"sv, "\r\n"sv, " "sv, "\x7F"sv, "\x00"sv, "\x21"sv, "\x7E"sv, "\x80"sv, "\xA1"sv, "\xDF"sv, "\xFF"sv,
    };
    std::string text;
    while (text.size() < size) {
        switch (pick(0, 6)) {
        case 0:
        case 1: // pairs, read as such in two-byte mode
            for (int i = pick(1, 40); i > 0; --i) {
                text.push_back(static_cast<char>(pick(0x21, 0x7E)));
                text.push_back(static_cast<char>(pick(0x21, 0x7E)));
            }
            break;
        case 2: // one-byte text
            for (int i = pick(1, 30); i > 0; --i)
                text.push_back(static_cast<char>(pick(0x21, 0x7E)));
            break;
        case 3: // a recognised escape sequence, so that two-byte mode changes often
            text += kPieces[pick(0, 6)];
            break;
        case 4: // ESC before any byte
            text.push_back('\x1B');
            text.push_back(static_cast<char>(pick(0, 255)));
            break;
        // Draws 5 and 6 both land here, so two rounds in seven take a piece from the whole table.
        default:
            text += kPieces[pick(0, static_cast<int>(std::size(kPieces)) - 1)];
            break;
        }
    }
    // The last round may overshoot. With size 100 and 99 bytes so far, one more pair makes 101,
    // and the cut leaves its first byte alone at the end.
    text.resize(size);
    return text;
}

ScopedEnvironment::ScopedEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)), saved_(environ)
{
    // Pointers are taken only after the strings have reached entries_, because a short string may
    // keep its characters inside the object. They hold as long as entries_ is left unchanged.
    for (std::string& entry : entries_)
        block_.push_back(entry.data());
    block_.push_back(nullptr);
    environ = block_.data();
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Runs before the members are destroyed, so environ does not point into freed strings.
    environ = saved_;
}

TJobResult RunConvertJob(TConvEngine& engine, TMOJFile& entry, TMOJFile* output)
{
    try {
        const TJobResult result = engine.RunJob(entry, output, TJobKind::Convert);
        if (result.Converted)
            entry.State = fsConverted;
        return result;
    } catch (...) {
        entry.State = fsAborted;
        throw;
    }
}

} // namespace moj::test
