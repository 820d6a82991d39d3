#include "support/engine_harness.h"

#include "engine/conv_engine.h"
#include "support/temp_dir.h"

#include <stdexcept>

namespace moj::test {

void ResetSettings()
{
    Settings = TConvSettings{};
}

std::string RunConverter(const ConverterRun& run, std::string_view input)
{
    TempDir dir;
    const std::string inPath = dir / "in";
    const std::string outPath = dir / "out";
    WriteFile(inPath, input);

    Settings.OutputKanjiCode = run.To;
    Settings.EscapeSequence = run.Escape;
    Settings.SevenBitMode = run.SevenBit;

    TConvEngine engine;
    engine.AllocBuffers();
    engine.SelectEscapeSequence();
    if (engine.InFile.Open(inPath.c_str(), fs::OpenMode::ReadExclusive) != 0
        || engine.OutFile.Open(outPath.c_str(), fs::OpenMode::CreateTruncate) != 0)
        throw std::runtime_error("cannot open the harness files");
    engine.DetectedCode = run.From;
    engine.NewlineMode = run.Newline;
    engine.PendingCR = false;
    engine.ConvertStream();
    engine.FlushOutput();
    engine.OutFile.Close();
    engine.InFile.Close();
    return ReadFile(outPath);
}

} // namespace moj::test
