#include "session/startup_sequence.h"

#include "config/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace moj::test;

namespace {

using Log = std::vector<std::string>;

class Items : public TFileListItems {
public:
    int Count() const override { return static_cast<int>(rows.size()); }
    TMOJFile* Object(int index) const override { return rows[static_cast<size_t>(index)].second; }
    void Add(const std::string& text, TMOJFile* entry) override { rows.emplace_back(text, entry); }
    void Clear() override { rows.clear(); }
    int TopIndex() const override { return 0; }
    void SetTopIndex(int) override {}

    std::vector<std::pair<std::string, TMOJFile*>> rows;
};

// The step as a view sees it: each call it gets, in order. Nothing here has a screen.
class RecordingView : public TFileListWindow, public TStartupView {
public:
    TFileListItems& InputItems() override { return input; }
    TFileListItems& OutputItems() override { return output; }
    void SetOverwriteMode() override { log.push_back("overwrite mode"); }
    void SetListCompleted(bool completed) override { log.push_back(completed ? "completed" : "not completed"); }
    void SetCommandEnabled(TListCommand, bool enabled) override { log.push_back(enabled ? "command on" : "command off"); }

    TPlacementWindow& Placement() override { throw std::logic_error("the step reads no settings file"); }
    void AddingFiles(bool busy) override { log.push_back(busy ? "busy" : "not busy"); }
    void FileMatchedNothing(const std::string& name) override { log.push_back("no match " + name); }
    void FilesAdded(bool wasEmpty) override { log.push_back(wasEmpty ? "added to none" : "added to some"); }
    void ShowCmdLineOutput(const std::string& key) override { log.push_back("output " + key); }
    bool CanStartRun() override { return input.Count() > 0; }
    void StartRun() override { log.push_back("run"); }
    void NoStartupRun() override { log.push_back("no run"); }

    Log log;
    Items input;
    Items output;
};

class StartupStepTest : public ::testing::Test {
protected:
    void SetUp() override { Settings = TConvSettings{}; }
    void TearDown() override { Settings = TConvSettings{}; }
};

// The files first (the busy time around them, the names that matched nothing after it), then
// the list's commands, the output file, and last the run the command line asked for.
TEST_F(StartupStepTest, FilesThenOutputThenTheRun)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "a\n");
    ParseCommandLine({dir / "a.txt", dir / "none*.txt", "/O", dir / "out.txt", "/UE"}, nullptr);
    RecordingView view;
    TMOJFileList list(view, Settings);
    RunStartupStep(view, list);

    const Log expected = {"busy", "not busy", "no match " + (dir / "none*.txt"), "added to none",
                          "not completed", "command on", "command on", "command on",
                          "output " + (dir / "out.txt"), "run"};
    EXPECT_EQ(view.log, expected);
    ASSERT_EQ(view.input.Count(), 1);
    EXPECT_EQ(view.input.Object(0)->Path, dir / "a.txt");
}

// Without file arguments nothing is added, and without /UE nothing runs.
TEST_F(StartupStepTest, NoFilesNoRun)
{
    ParseCommandLine({}, nullptr);
    RecordingView view;
    TMOJFileList list(view, Settings);
    RunStartupStep(view, list);
    EXPECT_EQ(view.log, Log{"no run"});
}

// A run asked for with nothing listed does not start.
TEST_F(StartupStepTest, RunAskedForWithNothingListed)
{
    TempDir dir;
    ParseCommandLine({"/UE", dir / "none.txt"}, nullptr);
    RecordingView view;
    TMOJFileList list(view, Settings);
    RunStartupStep(view, list);
    const Log expected = {"busy", "not busy", "no match " + (dir / "none.txt"), "no run"};
    EXPECT_EQ(view.log, expected);
}

} // namespace
