// Two real moj programs on the offscreen platform: a second start hands its files to the one
// running and ends; the running one lists them without converting them.

#include "hand_off_fixture.h"

#include "app/hand_off.h"
#include "support/moj_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace moj::test;

// "日本語" CR LF.
const std::string kSjis = Hex("93 FA 96 7B 8C EA 0D 0A");
const std::string kEuc = Hex("C6 FC CB DC B8 EC 0D 0A");
const std::string kBusy = "すでに起動されている MOJ は、ビジー状態であるか、まだアクティブなダイアログボックスがあります。";

class HandOffProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreApp();
        ASSERT_EQ(::mkdir((dir_ / "run").c_str(), 0700), 0);
        ::mkdir((dir_ / "config").c_str(), 0700);
        ::mkdir((dir_ / "config/moj").c_str(), 0700);
    }

    std::unique_ptr<MojProcess> Start(const std::vector<std::string>& arguments)
    {
        return std::make_unique<MojProcess>(
            MOJ_EXECUTABLE, arguments, dir_.Path(),
            std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir_ / "run"),
                                     "XDG_CONFIG_HOME=" + (dir_ / "config"), "HOME=" + dir_.Path(),
                                     "LC_ALL=C.UTF-8"});
    }

    // A start that must end by itself.
    Finished Run(const std::vector<std::string>& arguments)
    {
        std::unique_ptr<MojProcess> moj = Start(arguments);
        if (std::optional<Finished> finished = moj->Wait(std::chrono::seconds(30)))
            return *finished;
        ADD_FAILURE() << "still running: a second window?";
        return moj->Kill(SIGKILL);
    }

    // The running instance's state, asked as a new start asks it.
    std::optional<TInstanceState> Query()
    {
        TRunningInstance instance;
        if (!instance.Connect(InstanceServerPath(dir_ / "run")))
            return std::nullopt;
        std::optional<TInstanceState> state = instance.QueryState();
        instance.Finish();
        return state;
    }

    TempDir dir_;
};

TEST_F(HandOffProcessTest, SecondStartHandsItsFilesOverAndEnds)
{
    WriteFile(dir_ / "config/moj/moj.INI", "[Options]\nOutputKanjiCode=1\nConvWhenDropped=1\n");
    for (const char* name : {"a.txt", "b.txt", "C.TXT", "d.txt"})
        WriteFile(dir_ / name, kSjis);

    // The first converts its own file at start (/UE), so it is up once the file is EUC.
    std::unique_ptr<MojProcess> first = Start({"/UE", "a.txt"});
    ASSERT_TRUE(HandleEventsUntil([&] { return ReadFile(dir_ / "a.txt") == kEuc; })) << "the first start converts";
    ASSERT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the first start listens";
    EXPECT_EQ(*Query(), (TInstanceState{true, true, true, false, false}));

    const Finished second = Run({"b.txt", "C.TXT"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "");

    // C.TXT again: listed already under its own spelling, so the first reports it in a box
    // that stays open (nobody answers it here), and is busy with a dialog from then on.
    const Finished third = Run({"C.TXT"});
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.err, "");
    EXPECT_TRUE(HandleEventsUntil([&] {
        const std::optional<TInstanceState> state = Query();
        return state && !state->Enabled;
    })) << "the handed-over C.TXT was not listed";
    EXPECT_EQ(ReadFile(dir_ / "b.txt"), kSjis) << "handed-over files are not converted by ConvWhenDropped";
    EXPECT_EQ(ReadFile(dir_ / "C.TXT"), kSjis);

    const Finished fourth = Run({"d.txt"});
    EXPECT_EQ(fourth.status, 1) << "the file stays here, and the box said so";
    EXPECT_EQ(fourth.err, kBusy + "\n");
    EXPECT_EQ(ReadFile(dir_ / "d.txt"), kSjis);

    // Killed, the first leaves its socket; the next first start listens all the same.
    first->Kill(SIGKILL);
    EXPECT_TRUE(FileExists(InstanceServerPath(dir_ / "run")));
    EXPECT_FALSE(Query().has_value());
    std::unique_ptr<MojProcess> next = Start({});
    EXPECT_TRUE(HandleEventsUntil([&] { return Query().has_value(); })) << "the stale socket was not replaced";
    next->Kill(SIGKILL);
}

} // namespace
