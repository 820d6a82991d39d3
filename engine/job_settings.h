#pragma once

// The settings a run of file jobs reads, made once from the caller's record: the engine keeps
// this copy and reads no global.

#include "engine/detect.h"
#include "engine/jis_shifts.h"
#include "vocabulary/settings.h"

#include <cstdint>
#include <string>

struct TJobSettings : TDetectSettings {
    bool SevenBitMode = false;
    bool RemoveCtrlZ = false;
    bool PreserveTimestamp = false;
    uint8_t WayToOverwrite = 0; // 0 rename the temporary file over the input, 1 copy it back
    std::string TempDir;        // where the viewer's converted copies go
    // The user's state directory: the notes of rewrites in progress, and the converted copy of
    // an input whose own directory takes no new file.
    std::string RecordDir;
    JisShifts Shifts = JisShiftsOf(esBJ);
    uint8_t UnicodeMapping = 0;        // 0 by the legacy code, 1 CP932, 2 JIS; beyond 2 reads as 0
    bool ReplaceUnconvertible = false; // UnconvertibleChars = 1
    bool WriteUtf8Bom = false;
};

// The record's values as the engine reads them. An escape set beyond esKH reads as esBJ.
TJobSettings JobSettingsOf(const TConvSettings& settings);
