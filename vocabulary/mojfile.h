#pragma once

// One file entry: a file the program handles, and what the engine did to it.

#include "vocabulary/codes.h"

#include <cstdint>
#include <string>

enum TFileState : uint8_t {
    fsWaiting = 0,
    fsConverting = 1,
    fsAborted = 2,
    fsConverted = 3,
    fsSkipped = 4,
};

enum TSkipReason : uint8_t {
    srNotFound = 0,
    srVolumeLabel = 1, // on this host: not a regular file nor a directory
    srDirectory = 2,
    srReadOnly = 3,
    srEmpty = 4,
    srAccessDenied = 5,
    srBinary = 6,
    srAlreadyShiftJIS = 7,
    srAlreadyEUC = 8,
    srAlreadyJIS = 9,
    srNoKanji = 10,
    srCannotIdentify = 11,
    srNothingToDo = 12,
    srNone = 13,
    // Reasons of this host, after srNone.
    srUtf8 = 14,          // well-formed UTF-8 that is EUC (or half-width katakana) alike, another code wanted
    srUtf16 = 15,         // the first block begins with a UTF-16 byte-order mark
    srUserDefinedChar = 16, // a Shift-JIS user-defined character, which EUC and JIS cannot hold
    srAlreadyUTF8 = 17,
    srUnconvertibleChar = 18, // a character the output code cannot hold, or no character of its code
    srInvalidUtf8 = 19,       // an ill-formed UTF-8 sequence in UTF-8 input
};

// Which of the main window's nine kind pictures an entry shows. NoImage is the value of a
// zero-filled entry before anything set its picture.
enum TFileImage : uint8_t {
    NoImage = 0,
    UnknownFileImage,
    ShiftJISFileImage,
    EUCFileImage,
    JISFileImage,
    AsciiFileImage,
    BinaryFileImage,
    CantIdentFileImage,
    DirImage,
    IsntFileImage,
    UTF8FileImage,
};

struct TMOJFile {
    std::string Path;     // full path, as the file system spells it
    std::string FileName; // the whole last component of Path
    TFileState State = fsWaiting;
    TSkipReason Reason = srNotFound;
    // Input entry: InputConversion (detected, written). Output entry: the TOutputCode of the
    // first text written into it, kNoOutputCode while there is none.
    uint8_t Conversion = 0;
    TFileImage Icon = NoImage;
    // Characters written as the replacement character because the output code cannot hold
    // them (UnconvertibleChars = 1); 0 otherwise.
    uint32_t Replaced = 0;
    TMOJFile* NextInBucket = nullptr; // not owned
};

// An output entry's Conversion before any text has been written into it: no output code.
constexpr uint8_t kNoOutputCode = 0xFF;

// An input entry's Conversion: the detected code in the low nibble, the written one above.
constexpr uint8_t InputConversion(TKanjiCode detected, TOutputCode written)
{
    return static_cast<uint8_t>(written * 16 + detected);
}
constexpr unsigned DetectedCodeOf(uint8_t conversion)
{
    return conversion & 0x0Fu;
}
constexpr unsigned WrittenCodeOf(uint8_t conversion)
{
    return conversion >> 4;
}

// The picture of a kanji code as found in a file, and of a code as written.
TFileImage ImageOfKanjiCode(TKanjiCode code);
TFileImage ImageOfOutputCode(unsigned code);
