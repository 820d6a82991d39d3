/*
 * Presets a settings record for a batch run field by field, so fields not assigned here, such as
 * TempDir and FileArgCount, keep what the caller's record held.
 */
#include "vocabulary/settings.h"

void ResetForBatch(TConvSettings& settings)
{
    settings.BatchMode = true;
    settings.OutputToFile = false;
    settings.InputKanjiCode = 0;
    settings.OutputKanjiCode = ocShiftJIS;
    settings.EscapeSequence = esBJ;
    settings.OutputNewlineCode = nlNone;
    settings.SevenBitMode = false;
    settings.RemoveCtrlZ = false;
    settings.PreserveTimestamp = false;
    settings.WayToOverwrite = 0;
    // Besides BatchMode, only this and QuitWhenConverted differ from the record's defaults; the
    // other assignments undo earlier changes.
    settings.ConvWhenExecuted = true;
    settings.ConvWhenSelected = false;
    settings.ConvWhenDropped = false;
    settings.QuitWhenConverted = true;
    settings.ForceNewlineConv = false;
    // A quiet batch never replaces a character it cannot write: it stops that file.
    settings.UnicodeMapping = 0;
    settings.UnconvertibleChars = 0;
    settings.WriteUtf8Bom = false;
}
