#include "engine/converters.h"

#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace moj::test;

namespace {

class ConvertersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
};

TEST_F(ConvertersTest, SjisHiraganaToEucAndJis)
{
    EXPECT_EQ(ToHex(RunConverter({kcShiftJIS, ocEUC}, Hex("82 A0"))), "A4 A2");
    EXPECT_EQ(ToHex(RunConverter({kcShiftJIS, ocJIS}, Hex("82 A0 0D 0A"))), "1B 24 42 24 22 1B 28 4A 0D 0A");
}

} // namespace
