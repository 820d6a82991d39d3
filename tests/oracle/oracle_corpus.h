#pragma once

// What the oracle tests share: the man-page corpus that the oracle_corpus fixture makes, and
// a byte comparison that says where two texts part.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace moj::test {

bool UnderCi();

// The corpus directory in MOJ_ORACLE_CORPUS when it holds every file of the corpus; else empty.
std::string CompleteCorpusDir();

// Why a test without a corpus is skipped (or, under CI, fails).
std::string MissingCorpusMessage();

// Equal bytes, or where they part: the offset, its line, and the bytes around it on both sides.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want);

// The lines of a text, each with its LF.
std::vector<std::string_view> Lines(std::string_view text);

} // namespace moj::test

// In a test or its SetUp: a test without the corpus is skipped, and fails under CI.
#define MOJ_REQUIRE_CORPUS(dir)                                                                   \
    do {                                                                                          \
        if ((dir).empty()) {                                                                      \
            if (::moj::test::UnderCi())                                                           \
                FAIL() << ::moj::test::MissingCorpusMessage();                                    \
            GTEST_SKIP() << ::moj::test::MissingCorpusMessage();                                  \
        }                                                                                         \
    } while (false)
