/*
 * Dirties the global Settings record, then checks that the batch reset presets the conversion
 * fields but keeps the temporary directory.
 */
#include "app/os_kind.h"
#include "app/settings.h"

#include "platform/sys/system.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsTest, ResetForBatchPresetsAQuietShiftJisRun)
{
    Settings = TConvSettings{};
    // This and OutputToFile start off their batch presets, so a reset that skipped either would
    // fail.
    Settings.OutputKanjiCode = ocEUC;
    Settings.OutputToFile = true;
    Settings.TempDir = "/var/tmp/";
    ResetForBatch();
    EXPECT_TRUE(Settings.BatchMode);
    EXPECT_FALSE(Settings.OutputToFile);
    EXPECT_EQ(Settings.OutputKanjiCode, ocShiftJIS);
    EXPECT_TRUE(Settings.ConvWhenExecuted);
    EXPECT_TRUE(Settings.QuitWhenConverted);
    EXPECT_EQ(Settings.TempDir, "/var/tmp/");
}

} // namespace
