#include "app/settings.h"

TConvSettings Settings;

void ResetForBatch()
{
    Settings.BatchMode = true;
    Settings.OutputToFile = false;
    Settings.InputKanjiCode = 0;
    Settings.OutputKanjiCode = ocShiftJIS;
    Settings.EscapeSequence = esBJ;
    Settings.OutputNewlineCode = nlNone;
    Settings.SevenBitMode = false;
    Settings.RemoveCtrlZ = false;
    Settings.PreserveTimestamp = false;
    Settings.WayToOverwrite = 0;
    Settings.ConvWhenExecuted = true;
    Settings.ConvWhenSelected = false;
    Settings.ConvWhenDropped = false;
    Settings.QuitWhenConverted = true;
    Settings.ForceNewlineConv = false;
}
