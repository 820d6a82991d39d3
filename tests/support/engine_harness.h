#pragma once

// Drives the engine's pieces on bytes in memory, through real files in a scratch directory.

#include "engine/conv_engine.h"
#include "support/temp_dir.h"
#include "vocabulary/codes.h"
#include "vocabulary/settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moj::test {

struct ConverterRun {
    TKanjiCode From;
    TOutputCode To;
    TNewlineCode Newline = nlNone;
    uint8_t Escape = esBJ;
    bool SevenBit = false;
    uint8_t Mapping = 0;  // UnicodeMapping
    bool Replace = false; // UnconvertibleChars = 1
    bool Bom = false;     // WriteUtf8Bom
};

struct ConverterOutcome {
    std::string Output;
    TSkipReason Stop = srNone;
    uint32_t Replaced = 0;
};

// Runs ConvertStream and the final FlushOutput over input, as the file job does once the
// first block is classified, and returns what reached the output file.
// unconvertible, when given, learns whether the converter stopped at a character the output
// code cannot hold.
std::string RunConverter(const ConverterRun& run, std::string_view input, bool* unconvertible = nullptr);
// The same, with the converter's stop reason and replaced count.
ConverterOutcome RunConverterOutcome(const ConverterRun& run, std::string_view input);

// Random JIS input, valid or not: escape sequences that the readers know and broken ones, runs
// of pairs and of one-byte text, controls, SO and SI, 7F and bytes from 80 on, in random order,
// so that every piece meets every other at every offset. The same seed gives the same bytes.
std::string RandomJisBytes(uint32_t seed, size_t size);

// An engine with its buffers allocated, the given settings taken, its input file holding the
// given bytes and its output file open and empty, both in a scratch directory. Nothing has
// been read yet.
class EngineRig {
public:
    explicit EngineRig(std::string_view input = {}, const TConvSettings& settings = {});
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    TConvEngine& Engine() { return engine_; }
    const std::string& OutputPath() const { return outPath_; } // ends in "/output.bin"
    std::string Output() const;                                 // what the output file holds now

    // Stores bytes (at most one buffer) in ConvBuf as the converters would and flushes them.
    void Flush(std::string_view bytes);
    // The same, but staged only, as a full ConvBuf is: the file sees whole pieces of the
    // staging buffer.
    void Stage(std::string_view bytes);
    // Bytes waiting in ConvBuf.
    size_t Pending() const;
    // Bytes waiting in the staging buffer.
    size_t Staged() const;

private:
    void Fill(std::string_view bytes);

    TempDir dir_;
    std::string inPath_;
    std::string outPath_;
    TConvEngine engine_;
};

// The convert job as a batch run has it done, with the two marks the run adds: fsConverted
// once the job has converted the entry, fsAborted when it raised (the exception goes on).
TJobResult RunConvertJob(TConvEngine& engine, TMOJFile& entry, TMOJFile* output);

// Replaces the process environment for a scope with the given NAME=VALUE entries, in order.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::vector<std::string> entries);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::string> entries_;
    std::vector<char*> block_;
    char** saved_;
};

} // namespace moj::test
