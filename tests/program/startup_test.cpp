// What a start without a display counts against its exit status.

#include "program/startup.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Every reason a skipped file can carry: the ones that leave a file undone make the status 1.
TEST(EntryNotHandledTest, SkipReasonsThatLeaveTheFileUndone)
{
    struct Row {
        TSkipReason reason;
        bool notHandled;
    };
    const Row rows[] = {
        {srNotFound, true},
        {srVolumeLabel, true},
        {srDirectory, true},
        {srReadOnly, true},
        {srEmpty, false},
        {srAccessDenied, true},
        {srBinary, false},
        {srAlreadyShiftJIS, false},
        {srAlreadyEUC, false},
        {srAlreadyJIS, false},
        {srNoKanji, false},
        {srCannotIdentify, true},
        {srNothingToDo, false},
        {srNone, false},
        {srUtf8, true}, // UTF-8 and EUC alike: not converted
        {srUtf16, false},
        {srUserDefinedChar, true},
        {srAlreadyUTF8, false},
        {srUnconvertibleChar, true},
        {srInvalidUtf8, true},
    };
    static_assert(std::size(rows) == srInvalidUtf8 + 1, "a row for every reason");
    for (const Row& r : rows) {
        TMOJFile entry;
        entry.State = fsSkipped;
        entry.Reason = r.reason;
        EXPECT_EQ(EntryNotHandled(entry), r.notHandled) << int(r.reason);
        // Only a skipped entry's reason counts: one converted with replacements was handled.
        entry.State = fsConverted;
        entry.Replaced = 3;
        EXPECT_FALSE(EntryNotHandled(entry)) << int(r.reason);
        entry.State = fsAborted;
        EXPECT_TRUE(EntryNotHandled(entry)) << int(r.reason);
        entry.State = fsWaiting;
        EXPECT_FALSE(EntryNotHandled(entry)) << int(r.reason);
    }
}

} // namespace
