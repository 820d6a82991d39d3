#pragma once

// Drives the engine's pieces on bytes in memory, through real files in a scratch directory.

#include "app/settings.h"
#include "engine/codes.h"

#include <string>
#include <string_view>

namespace moj::test {

// Back to the record's values at program start.
void ResetSettings();

struct ConverterRun {
    TKanjiCode From;
    TOutputCode To;
    TNewlineCode Newline = nlNone;
    uint8_t Escape = esBJ;
    bool SevenBit = false;
};

// Runs ConvertStream and the final FlushOutput over input, as the file job does once the
// first block is classified, and returns what reached the output file.
std::string RunConverter(const ConverterRun& run, std::string_view input);

} // namespace moj::test
