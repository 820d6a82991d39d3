#include "support/engine_harness.h"

#include <unistd.h>

#include <cstring>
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
}

void EngineRig::Fill(std::string_view bytes)
{
    if (bytes.size() > TConvEngine::kBufferSize)
        throw std::invalid_argument("more than one buffer");
    std::memcpy(engine_.ConvBuf, bytes.data(), bytes.size());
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
    TConvSettings settings;
    settings.OutputKanjiCode = run.To;
    settings.EscapeSequence = run.Escape;
    settings.SevenBitMode = run.SevenBit;

    EngineRig rig(input, settings);
    TConvEngine& engine = rig.Engine();
    engine.DetectedCode = run.From;
    engine.NewlineMode = run.Newline;
    engine.ConvertStream();
    engine.FlushOutput();
    engine.OutFile.Close();
    if (unconvertible != nullptr)
        *unconvertible = engine.Unconvertible;
    return rig.Output();
}

ScopedEnvironment::ScopedEnvironment(std::vector<std::string> entries) : entries_(std::move(entries)), saved_(environ)
{
    for (std::string& entry : entries_)
        block_.push_back(entry.data());
    block_.push_back(nullptr);
    environ = block_.data();
}

ScopedEnvironment::~ScopedEnvironment()
{
    environ = saved_;
}

} // namespace moj::test
