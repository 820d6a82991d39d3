/*
 * Picks the file image for a kanji code or an output code. The two number differently: 1 is
 * Shift-JIS in the first and EUC in the second.
 */
#include "vocabulary/mojfile.h"

TFileImage ImageOfKanjiCode(TKanjiCode code)
{
    switch (code) {
    case kcShiftJIS: return ShiftJISFileImage;
    case kcEUC: return EUCFileImage;
    case kcJIS: return JISFileImage;
    case kcAscii: return AsciiFileImage;
    case kcUnknown: return CantIdentFileImage;
    case kcBinary: return BinaryFileImage;
    case kcUTF8: return UTF8FileImage;
    }
    // Reached only by a value outside the enumerators.
    return UnknownFileImage;
}

TFileImage ImageOfOutputCode(unsigned code)
{
    switch (code) {
    case ocShiftJIS: return ShiftJISFileImage;
    case ocEUC: return EUCFileImage;
    case ocJIS: return JISFileImage;
    case ocUTF8: return UTF8FileImage;
    default: return UnknownFileImage;
    }
}
