// "*" and "?" count characters: code points of a UTF-8 name, bytes of any other.

#include "platform/fs/file_system.h"
#include "platform/fs/wildcard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace moj::test;
namespace fs = moj::fs;

namespace {

// 版 is E7 89 88 in UTF-8 and 94 C5 in Shift-JIS; あ is E3 81 82.
TEST(WildcardTest, QuestionMarkAndStarStepByCharacter)
{
    struct Row {
        const char* what;
        std::string pattern;
        std::string name;
        bool matches;
    };
    const Row rows[] = {
        {"? is one UTF-8 character", "cat jis?.txt", "cat jis\xE7\x89\x88.txt", true},
        {"?? is two characters, not the bytes of one", "cat jis??.txt", "cat jis\xE7\x89\x88.txt", false},
        {"??? never matches three bytes of one character", "cat jis???.txt", "cat jis\xE7\x89\x88.txt", false},
        {"* does not end inside a character", "a*\x88.txt", "a\xE7\x89\x88.txt", false},
        {"* does not begin inside one either", "a\xE7*.txt", "a\xE7\x89\x88.txt", false},
        {"* over whole characters", "a*\xE7\x89\x88.txt", "a\xE3\x81\x82\xE7\x89\x88.txt", true},
        {"a literal character", "\xE7\x89\x88", "\xE7\x89\x88", true},
        {"a Shift-JIS name is bytes: ?? is its one kanji", "??.txt", "\x94\xC5.txt", true},
        {"a Shift-JIS name is bytes: ? is one of them", "?.txt", "\x94\xC5.txt", false},
        {"a cut UTF-8 sequence makes the name bytes", "a??", "a\xE7\x89", true},
        {"an overlong form is no character", "?", "\xC0\xAF", false},
        {"a star in the pattern is always a wildcard", "*x", "*ax", true},
        {"a question mark in the pattern is always a wildcard", "?", "?", true},
        {"a leading dot only by a dot", "*", ".hidden", false},
        {"a leading dot by a dot", ".*", ".hidden", true},
        {"empty pattern", "", "a", false},
        {"star matches empty tail", "a*", "a", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fs::WildcardMatch(row.pattern, row.name), row.matches) << row.what;
}

// The find itself: a file named with a kanji is found by "?" in its place.
TEST(WildcardTest, FindFilesMatchesACharacterOfAUtf8Name)
{
    TempDir dir;
    WriteFile(dir / "cat jis\xE7\x89\x88.txt", "x");
    WriteFile(dir / "cat jisA.txt", "x");
    // Two characters stand where the pattern has one, so this file must not be found.
    WriteFile(dir / "cat jisAB.txt", "x");
    std::string names;
    // A bar follows each name, so the one comparison covers count and order too: "A", byte 41,
    // comes before the character that begins with E7.
    for (const fs::FoundFile& file : fs::FindFiles(dir / "cat jis?.txt", fs::faReadOnly | fs::faArchive))
        names += file.Name + "|";
    EXPECT_EQ(names, "cat jisA.txt|cat jis\xE7\x89\x88.txt|");
}

} // namespace
