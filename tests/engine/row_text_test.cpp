/*
 * Checks the text a list row shows for a file: its name, padded by display columns rather than
 * bytes, then the outcome. Tables of entries go through EntryRowText with the tag of the list they
 * stand in, since the same state reads differently in the input and the output list. The widths
 * behind the padding are then checked alone through DisplayColumns. A failing row reports itself
 * and the rest of its table still runs.
 */
#include "engine/row_text.h"

#include "support/entries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using moj::test::Entry;

// Takes the entry by value and returns it, so a count can be set inside a table's initializer.
TMOJFile Replacing(TMOJFile entry, uint32_t replaced)
{
    entry.Replaced = replaced;
    return entry;
}

// The outcome begins after 14 columns: A.TXT takes 5 and gets 9 blanks. A name of 12 columns or
// more gets two blanks and pushes the outcome to the right.
TEST(RowTextTest, NamePaddedToTheOutcomeColumn)
{
    struct Row {
        const char* what;
        TMOJFile entry;
        uint8_t tag;
        const char* text;
    };
    // In the input list the conversion byte holds both codes: in 0x31 the low digit 1 is the
    // Shift-JIS read and the high digit 3 the UTF-8 written, and a high digit of 0 means Shift-JIS
    // was written. For the output list it is the written code alone, so 1 reads as EUC. Only
    // waiting and converting entries show the bare name; other states are padded even when no
    // outcome follows.
    const Row rows[] = {
        {"waiting: name alone", Entry("A.TXT", fsWaiting), ltInputList, "A.TXT"},
        {"converting: name alone", Entry("A.TXT", fsConverting), ltInputList, "A.TXT"},
        {"aborted", Entry("A.TXT", fsAborted), ltInputList, "A.TXT         Aborted."},
        {"EUC written as JIS", Entry("A.TXT", fsConverted, srNone, 0x22), ltInputList,
         "A.TXT         Converted: EUC to JIS"},
        {"Shift-JIS written as EUC", Entry("A.TXT", fsConverted, srNone, 0x11), ltInputList,
         "A.TXT         Converted: Shift-JIS to EUC"},
        {"Shift-JIS kept", Entry("A.TXT", fsConverted, srNone, 0x01), ltInputList,
         "A.TXT         Converted: Shift-JIS"},
        {"replacements counted after the label", Replacing(Entry("A.TXT", fsConverted, srNone, 0x07), 3), ltInputList,
         "A.TXT         Converted: UTF-8 to Shift-JIS (3 replaced)"},
        {"the longest conversion, whole", Replacing(Entry("a_rather_long_name.txt", fsConverted, srNone, 0x31), 4294967295U),
         ltInputList, "a_rather_long_name.txt  Converted: Shift-JIS to UTF-8 (4294967295 replaced)"},
        {"skipped directory", Entry("A.TXT", fsSkipped, srDirectory), ltInputList,
         "A.TXT         Skipped:   Is not a file."},
        {"skipped without a reason", Entry("A.TXT", fsSkipped, srNone), ltInputList,
         "A.TXT         Skipped:   "},
        {"12-byte name: two blanks", Entry("ABCDEFGH.TXT", fsAborted), ltInputList,
         "ABCDEFGH.TXT  Aborted."},
        {"longer name still two blanks", Entry("a_rather_long_name.txt", fsAborted), ltInputList,
         "a_rather_long_name.txt  Aborted."},
        {"kanji count two columns", Entry("日本語.txt", fsAborted), ltInputList,
         "日本語.txt    Aborted."},
        {"14 columns of kana: two blanks", Entry("あいうえお.txt", fsAborted), ltInputList,
         "あいうえお.txt  Aborted."},
        {"half-width katakana count one", Entry("ｶﾅ.txt", fsAborted), ltInputList,
         "ｶﾅ.txt        Aborted."},
        {"full-width letters count two", Entry("ＡＢ.txt", fsAborted), ltInputList,
         "ＡＢ.txt      Aborted."},
        {"decomposed voiced mark adds nothing", Entry("か\xE3\x82\x99.txt", fsAborted), ltInputList,
         "か\xE3\x82\x99.txt        Aborted."},
        {"output before any write", Entry("OUT.TXT", fsWaiting, srNotFound, kNoOutputCode), ltOutputList, "OUT.TXT"},
        {"output written in EUC", Entry("OUT.TXT", fsConverted, srNotFound, 1), ltOutputList,
         "OUT.TXT       Output:    EUC"},
        {"output of files without kanji only", Entry("OUT.TXT", fsConverted, srNotFound, kNoOutputCode), ltOutputList,
         "OUT.TXT       Output:    "},
        {"output aborted: blanks, no outcome", Entry("OUT.TXT", fsAborted), ltOutputList, "OUT.TXT       "},
        {"other list: blanks, no outcome", Entry("A.TXT", fsConverted, srNone, 0x21), 2, "A.TXT         "},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EntryRowText(r.entry, r.tag), r.text) << r.what;
}

// A name that is no UTF-8 (the Shift-JIS 日 93 FA, the EUC 日 C6 FC) shows its bytes as
// escapes, keeps the padding and never changes the entry.
TEST(RowTextTest, NameBytesThatAreNoUtf8ShowAsEscapes)
{
    // Each escaped byte takes four columns, and the padding counts the text as shown: two escapes
    // and .txt make 12, so two blanks follow, while the two bytes C6 FC alone make 8 and get six.
    // In the last row the valid character before the stray 93 stays as it is and counts two.
    struct Row {
        const char* name;
        TFileState state;
        const char* text;
    } rows[] = {
        {"\x93\xFA.txt", fsWaiting, "\\x93\\xFA.txt"},
        {"\x93\xFA.txt", fsAborted, "\\x93\\xFA.txt  Aborted."},
        {"\xC6\xFC", fsAborted, "\\xC6\\xFC      Aborted."},
        {"\xE6\x97\xA5\x93.c", fsAborted, "\xE6\x97\xA5\\x93.c      Aborted."},
    };
    for (const Row& r : rows) {
        const TMOJFile entry = Entry(r.name, r.state);
        EXPECT_EQ(EntryRowText(entry, ltInputList), r.text) << r.text;
        // The escapes belong to the row only. The entry must keep the raw bytes, as they are the
        // file's real name.
        EXPECT_EQ(entry.FileName, r.name);
    }
}

// Marks that sit on the character before them take no column of their own: non-spacing ones
// (the voiced mark, an accent beyond the first plane) and enclosing ones (a circle).
TEST(RowTextTest, CombiningMarksTakeNoColumn)
{
    // Columns add up character by character: the full-width A counts 2 and the half-width ka 1,
    // giving 3. A mark adds 0 to its base, so か with the voiced mark stays at 2 and the note with
    // its tremolo at 1, though the latter is eight bytes long.
    struct Row {
        const char* text;
        int columns;
    } rows[] = {
        {"", 0},
        {"a.txt", 5},
        {"\xE3\x81\x8B\xE3\x82\x99", 2},        // か and the combining voiced mark
        {"e\xCC\x81", 1},                           // e and the combining acute accent
        {"1\xE2\x83\x9D", 1},                      // 1 in an enclosing circle
        {"\xF0\x9D\x85\x98\xF0\x9D\x85\xA7", 1}, // a musical note and its combining tremolo
        {"\xEF\xBC\xA1\xEF\xBD\xB6", 3},        // full-width A, half-width ka
    };
    for (const Row& r : rows)
        EXPECT_EQ(DisplayColumns(r.text), r.columns) << r.text;
}

} // namespace
