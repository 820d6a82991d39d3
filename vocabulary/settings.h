#pragma once

// The settings record. The program holds one, owned by config/ (config/settings.h); every other
// layer works on the record, or the values of it, that its caller hands it.

#include "vocabulary/codes.h"

#include <cstdint>
#include <string>

enum TOsKind : uint8_t {
    osWin31 = 0,
    osWin95 = 1,
    osWinNT = 2,
    osUnsupported = 3,
};

struct TConvSettings {
    uint8_t InputKanjiCode = 0; // 0 automatic; 1 to 4 force kcShiftJIS, kcEUC, kcJIS, kcUTF8
    uint8_t OutputKanjiCode = ocShiftJIS;
    uint8_t EscapeSequence = esBJ;
    uint8_t OutputNewlineCode = nlNone;
    bool SevenBitMode = false; // INI key 7BitMode
    bool RemoveCtrlZ = false;
    bool PreserveTimestamp = false;
    uint8_t WayToOverwrite = 0; // 0 rename the temporary file, 1 copy it over the input
    std::string ViewerPath;     // always lower-cased
    std::string ViewerCmdLineOption;
    bool ConvWhenExecuted = false;
    bool ConvWhenSelected = false;
    bool ConvWhenDropped = false;
    bool QuitWhenConverted = false;
    bool ForceNewlineConv = false;
    std::string TempDir; // trimmed; ends in "/" unless empty
    uint8_t GUIStyle = 0; // 1 raised tool bar, 2 flat; start-up sets it from DefaultGuiStyle
    std::string LastDir;
    bool OutputToFile = false;
    std::string OutputFileName;
    std::string CmdLineOutputName;
    uint32_t FileArgCount = 0; // wide: a shell expands a pattern into any number of names
    bool BatchMode = false;
    bool CmdLineError = false;
    TOsKind OsKind = osWin31;
    // UTF-8 conversion.
    uint8_t UnicodeMapping = 0;     // 0 by the legacy code (CP932 for Shift-JIS, JIS for EUC and JIS), 1 CP932, 2 JIS
    uint8_t UnconvertibleChars = 0; // 0 a character the output cannot hold stops the file, 1 it is replaced
    bool WriteUtf8Bom = false;      // a new UTF-8 text starts with the byte-order mark
};

// The preset of the /B option: a quiet batch that converts to Shift-JIS in place and quits,
// with the UTF-8 settings at their defaults.
void ResetForBatch(TConvSettings& settings);
