/*
 * Builds a file list row by measuring the name in screen columns rather than bytes and padding it
 * so that outcomes line up. EntryRowText joins ShownName and RowOutcome, with the gap taken from
 * DisplayColumns, which decodes each UTF-8 sequence and looks it up in the range tables.
 */
#include "engine/row_text.h"

#include "engine/code_range.h"
#include "engine/combining_marks.h"
#include "platform/ui/display_text.h"
#include "platform/utf8.h"

#include <algorithm>

namespace {

// The longest outcome text a row shows.
constexpr size_t kMaxOutcomeLength = 63;

// Wide and full-width characters: ideographs, kana, hangul, full-width forms, wide symbols.
constexpr TCodeRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F265}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The code point of a well-formed sequence of length bytes.
char32_t Decode(std::string_view sequence, int length)
{
    // Through unsigned char, or bytes from 80 up would be sign-extended where char is signed.
    const auto byte = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    if (length == 1)
        return byte(0);
    // The shift leaves the lead byte's payload bits: 1F for two bytes, 0F for three, 07 for four.
    // E3 81 82 starts as 3, becomes C1, then 3042.
    char32_t c = byte(0) & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

} // namespace

int DisplayColumns(std::string_view text)
{
    int columns = 0;
    while (!text.empty()) {
        const int length = moj::Utf8SequenceLength(text);
        if (length <= 0) { // not UTF-8 after all: a byte, one column
            ++columns;
            text.remove_prefix(1);
            continue;
        }
        const char32_t c = Decode(text, length);
        text.remove_prefix(static_cast<size_t>(length));
        // Tested before kWide, so a mark lying inside a wide range still adds nothing.
        if (InRanges(kCombiningMarks, c))
            continue;
        columns += InRanges(kWide, c) ? 2 : 1;
    }
    return columns;
}

std::string ShownName(const TMOJFile& entry)
{
    return moj::ui::DisplayText(entry.FileName);
}

std::string RowOutcome(const TMOJFile& entry, uint8_t listTag)
{
    return OutcomeText(entry, listTag).substr(0, kMaxOutcomeLength); // words of ASCII only
}

std::string EntryRowText(const TMOJFile& entry, uint8_t listTag)
{
    const std::string name = ShownName(entry);
    // Relies on the order of the states: those before fsAborted have no outcome yet.
    if (entry.State < fsAborted)
        return name;
    // A name of three kanji and ".txt" takes 10 columns, though 13 bytes, and gets 4 blanks. At 13
    // columns the minimum of 2 wins and the outcome starts one column late, at 15.
    const int gap = std::max(kOutcomeColumn - DisplayColumns(name), kMinOutcomeGap);
    return name + std::string(static_cast<size_t>(gap), ' ') + RowOutcome(entry, listTag);
}
