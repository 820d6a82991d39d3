#include "platform/ui/display_text.h"

#include <string>

#include <gtest/gtest.h>

using moj::ui::DisplayText;

namespace {

TEST(DisplayTextTest, ShowsUtf8AsItIsAndEveryOtherByteAsAnEscape)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Shown;
    } cases[] = {
        {"ascii", "a.txt", "a.txt"},
        {"utf-8 kanji", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"four-byte sequence", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // Shift-JIS 日 (93 FA): 93 is no lead byte, FA never occurs in UTF-8.
        {"shift-jis", "\x93\xFA.txt", "\\x93\\xFA.txt"},
        // EUC 日本 (C6 FC CB DC): C6 is a lead byte, but FC is no continuation.
        {"euc", "\xC6\xFC\xCB\xDC", "\\xC6\\xFC\\xCB\\xDC"},
        {"cut sequence at the end", "a\xE6\x97", "a\\xE6\\x97"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"valid after invalid", "\xFF\xE6\x97\xA5", "\\xFF\xE6\x97\xA5"},
        {"control bytes kept", "a\rb", "a\rb"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText(c.Bytes), c.Shown) << c.Name;
}

} // namespace
