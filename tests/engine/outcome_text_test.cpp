/*
 * Pins the exact wording of the result texts, from the names of single codes and reasons up to the
 * complete line for one list entry. ConversionLabel and ReasonText are checked first on bare
 * numbers, and OutcomeText then on TMOJFile entries, where the state decides whether the same
 * wordings appear and behind which prefix. Each test walks a table or a few direct calls and
 * shares no state with the others, so a changed wording has to be changed in every table that
 * spells it out.
 */
#include "engine/outcome_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two nibbles number the codes differently: Shift-JIS is 1 when found but 0 when written. So
// 0x12 is EUC found and EUC written, and equal codes give one name without "to". A high nibble
// outside 0 to 3, as in 0x41, leaves just the code found.
TEST(ConversionLabelTest, DetectedCodeThenCodeWritten)
{
    struct Row {
        uint8_t conversion;
        const char* label;
    };
    // Low nibble: the code found; high nibble: the code written.
    const Row rows[] = {
        {0x01, "Shift-JIS"},
        {0x11, "Shift-JIS to EUC"},
        {0x21, "Shift-JIS to JIS"},
        {0x02, "EUC to Shift-JIS"},
        {0x12, "EUC"},
        {0x22, "EUC to JIS"},
        {0x03, "JIS to Shift-JIS"},
        {0x13, "JIS to EUC"},
        {0x23, "JIS"},
        {0x31, "Shift-JIS to UTF-8"},
        {0x07, "UTF-8 to Shift-JIS"},
        {0x27, "UTF-8 to JIS"},
        {0x37, "UTF-8"},
        {0x41, "Shift-JIS"},
        {0xF2, "EUC"},
        {0x04, "Ascii"},
        {0x24, "Ascii"},
        {0x05, "Unknown"},
        {0x15, "Unknown"},
        {0x06, "Binary"},
        {0x00, ""},
        {0x08, ""},
        {0x1F, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ConversionLabel(r.conversion), r.label) << std::hex << int(r.conversion);
}

TEST(ReasonTextTest, EveryReason)
{
    // Indexed by the reason's own number, so the order here must follow the enum; a reason
    // inserted in the middle shifts every text after it.
    const char* const texts[] = {
        "File not found.",
        "Is not a file.",
        "Is not a file.",
        "File is read only.",
        "File is empty.",
        "File access denied. Maybe file is being used.",
        "May be binary file.",
        "Shift-JIS code already exists.",
        "EUC already exists.",
        "JIS code already exists.",
        "No KANJI code exists.",
        "Cannot identify KANJI code.",
        "Nothing to do.",
        "",
        "May be UTF-8 file.",
        "May be UTF-16 file.",
        "User-defined character exists.",
        "UTF-8 code already exists.",
        "Unconvertible character exists.",
        "Invalid UTF-8 sequence exists.",
    };
    for (int reason = srNotFound; reason <= srInvalidUtf8; ++reason)
        EXPECT_EQ(ReasonText(static_cast<uint8_t>(reason)), texts[reason]) << reason;
    // Numbers outside the table must give an empty text. A reason with a text added after
    // srInvalidUtf8 fails here until the bound of the loop above moves with it.
    for (const int reason : {int(srNone), srInvalidUtf8 + 1, 255})
        EXPECT_EQ(ReasonText(static_cast<uint8_t>(reason)), "") << reason;
}

TEST(OutcomeTextTest, InputList)
{
    struct Row {
        TFileState state;
        uint8_t reason;
        uint8_t conversion;
        const char* text;
        uint32_t replaced = 0;
    };
    // Conversion 0x07 with 3 replaced reads as UTF-8 found, Shift-JIS written, then the count; a
    // count of zero adds no suffix. The largest 32-bit count shows that it is printed unsigned.
    const Row rows[] = {
        {fsWaiting, srNotFound, 0x11, ""},
        {fsConverting, srNone, 0x11, ""},
        {fsAborted, srNone, 0x11, "Aborted."},
        {fsConverted, srNone, 0x11, "Converted: Shift-JIS to EUC"},
        {fsConverted, srNone, 0x22, "Converted: EUC to JIS"},
        {fsConverted, srNone, 0x01, "Converted: Shift-JIS"},
        {fsConverted, srNone, 0x14, "Converted: Ascii"},
        {fsConverted, srNone, 0x31, "Converted: Shift-JIS to UTF-8"},
        {fsConverted, srNone, 0x07, "Converted: UTF-8 to Shift-JIS (3 replaced)", 3},
        {fsConverted, srNone, 0x17, "Converted: UTF-8 to EUC (1 replaced)", 1},
        {fsConverted, srNone, 0x32, "Converted: EUC to UTF-8 (12 replaced)", 12},
        {fsConverted, srNone, 0x37, "Converted: UTF-8 (4294967295 replaced)", 4294967295U},
        // A count left from an earlier run shows only with a conversion.
        {fsWaiting, srNone, 0x07, "", 3},
        {fsAborted, srNone, 0x07, "Aborted.", 3},
        {fsSkipped, srUnconvertibleChar, 0x07, "Skipped:   Unconvertible character exists.", 3},
        {fsSkipped, srDirectory, 0, "Skipped:   Is not a file."},
        {fsSkipped, srAlreadyEUC, 0, "Skipped:   EUC already exists."},
        {fsSkipped, srAlreadyUTF8, 0, "Skipped:   UTF-8 code already exists."},
        {fsSkipped, srInvalidUtf8, 0, "Skipped:   Invalid UTF-8 sequence exists."},
        {fsSkipped, srNone, 0, "Skipped:   "},
    };
    for (const Row& r : rows) {
        TMOJFile entry;
        entry.State = r.state;
        entry.Reason = static_cast<TSkipReason>(r.reason);
        entry.Conversion = r.conversion;
        entry.Replaced = r.replaced;
        EXPECT_EQ(OutcomeText(entry, ltInputList), r.text) << "state " << int(r.state);
    }
}

TEST(OutcomeTextTest, OutputList)
{
    struct Row {
        TFileState state;
        uint8_t conversion;
        const char* text;
    };
    // Here the conversion is a plain written code, not a pair of nibbles: 1 means EUC, while 0x01
    // in the input list means Shift-JIS. Aborted and skipped entries stay blank in this list.
    const Row rows[] = {
        {fsWaiting, kNoOutputCode, ""},
        {fsAborted, 1, ""},
        {fsSkipped, 1, ""},
        {fsConverted, 0, "Output:    Shift-JIS"},
        {fsConverted, 1, "Output:    EUC"},
        {fsConverted, 2, "Output:    JIS"},
        {fsConverted, 3, "Output:    UTF-8"},
        {fsConverted, kNoOutputCode, "Output:    "},
    };
    for (const Row& r : rows) {
        TMOJFile entry;
        entry.State = r.state;
        entry.Conversion = r.conversion;
        entry.Replaced = 5; // counted on the inputs' rows, not the output's
        EXPECT_EQ(OutcomeText(entry, ltOutputList), r.text) << "state " << int(r.state) << " code " << int(r.conversion);
    }
}

TEST(OutcomeTextTest, OtherListTagsShowNothing)
{
    // Both states used here give a text in the input list, so an empty result must come from the
    // list tag.
    TMOJFile entry;
    entry.State = fsConverted;
    entry.Conversion = 0x11;
    EXPECT_EQ(OutcomeText(entry, 2), "");
    entry.State = fsAborted;
    EXPECT_EQ(OutcomeText(entry, 7), "");
}

} // namespace
