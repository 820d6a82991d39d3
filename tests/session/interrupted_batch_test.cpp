// A batch with files in flight ended from outside by a signal the program holds (SIGTERM,
// SIGINT, SIGHUP). The run goes on in a child that the fault seam stops at a chosen call, with
// earlier copies waiting for their flush; the signal reaches it exactly there. The program may
// end only once every file is final: each input whole, in its new text or its old, the new ones
// first in list order, and no copy left beside them.

#include "session/batch_run.h"

#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using moj::fs::FaultRule;
using moj::fs::kStopProcess;
using moj::fs::Op;
using namespace moj::test;

// "日本語のテキスト" CR LF in Shift-JIS and EUC.
const std::string kSjisLine = Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A");
const std::string kEucLine = Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A");

constexpr int kFiles = 24;
constexpr int kDepth = 8;
// The file the child stops at lies in a directory of its own, so that its unnamed copy, known
// only by its directory, can be told from the others. It is long enough for several blocks.
constexpr int kStopFile = 5;

std::string NameOf(int i)
{
    const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt";
    return i == kStopFile ? "k/" + name : name;
}

std::string OldText(int i)
{
    return Repeat(kSjisLine, i == kStopFile ? 20000 : 200);
}

std::string NewText(int i)
{
    return Repeat(kEucLine, i == kStopFile ? 20000 : 200);
}

class Items : public TFileListItems {
public:
    int Count() const override { return static_cast<int>(rows.size()); }
    TMOJFile* Object(int index) const override { return rows.at(index).get(); }
    void Add(const std::string&, TMOJFile*) override {}
    void Clear() override {}
    int TopIndex() const override { return 0; }
    void SetTopIndex(int) override {}

    std::vector<std::unique_ptr<TMOJFile>> rows;
};

class QuietWindow : public TBatchWindow {
public:
    TFileListItems& InputItems() override { return input; }
    TFileListItems& OutputItems() override { return output; }
    void CloseAfterRun() override {}

    Items input;
    Items output;
};

enum class Copies { Unnamed, Named };

struct Case {
    const char* name;
    FaultRule stop;
    int signal;
    // How many files, from the top, end in their new text: those in flight at the stop, and no
    // file begun after it.
    int fewest;
    int most;
};

// Opens in a run of named copies: each file's input, its unnamed copy (refused here), its named
// copy. Rule k refuses the unnamed copy of file k; it counts every open but those the k rules
// before it refused.
std::vector<FaultRule> NoUnnamedCopies(const std::string& dir)
{
    std::vector<FaultRule> rules;
    for (int k = 0; k < kFiles; ++k)
        rules.push_back({Op::Open, EOPNOTSUPP, dir, 2 * k + 1, 0, true});
    return rules;
}

struct Ending {
    int signal = -1;           // the signal that ended the child, or -1
    std::string copiesAtStop;  // what the stopped file's directory held at the stop
};

Ending RunAndSignal(const TempDir& dir, const Case& c, Copies copies)
{
    Ending ending;
    const pid_t child = ::fork();
    if (child == 0) {
        TConvSettings settings;
        settings.OutputKanjiCode = ocEUC;
        TConvEngine engine;
        engine.AllocBuffers();
        QuietWindow window;
        for (int i = 1; i <= kFiles; ++i) {
            auto entry = std::make_unique<TMOJFile>();
            entry->Path = dir / NameOf(i);
            entry->FileName = moj::fs::LastComponent(entry->Path);
            window.input.rows.push_back(std::move(entry));
        }
        TBatchRun run(window, engine, settings);
        run.FlushDepth = kDepth;
        if (copies == Copies::Named)
            for (const FaultRule& rule : NoUnnamedCopies(dir.Path()))
                moj::fs::FaultSeam::Add(rule);
        moj::fs::FaultSeam::Add(c.stop);
        try {
            run.StartRun();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child)
        return ending;
    if (!WIFSTOPPED(status)) {
        ADD_FAILURE() << "the run never reached the chosen point; status " << status;
        return ending;
    }
    ending.copiesAtStop = ListDir(dir / "k");
    ::kill(child, c.signal);
    ::kill(child, SIGCONT);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return ending;
}

TEST(InterruptedBatchTest, FilesInFlightAreFinalBeforeTheProgramEnds)
{
    const std::string stopName = "/" + NameOf(kStopFile);
    // Up to a queue full of files may be converted while the stopped one waits for its flush.
    constexpr int kQueued = kStopFile + kDepth - 1;
    const Case cases[] = {
        // Heard before the file's job begins, it runs to its end like those before it; heard by
        // another thread once the job has begun, the job stops and leaves its input as it was.
        {"at the open of the input", {Op::Open, kStopProcess, stopName, 0, 0, true}, SIGTERM, kStopFile - 1, kStopFile},
        // Its copy is complete: the flush returns, the copy takes the input's place.
        {"while its copy is flushed", {Op::Sync, kStopProcess, "/k/", 0, 0, true}, SIGINT, kStopFile, kQueued},
        {"at the rename over the input", {Op::Rename, kStopProcess, stopName, 0, 0, true}, SIGHUP, kStopFile, kQueued},
        // Half-way through its text: its copy goes, the input stays as it was.
        {"half-way through converting", {Op::Read, kStopProcess, stopName, 3, 0, true}, SIGTERM, kStopFile - 1, kStopFile - 1},
    };
    for (const Copies copies : {Copies::Unnamed, Copies::Named}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copies == Copies::Named ? ", named copies" : ", unnamed copies"));
            TempDir dir;
            ASSERT_EQ(::mkdir((dir / "k").c_str(), 0700), 0);
            for (int i = 1; i <= kFiles; ++i)
                WriteFile(dir / NameOf(i), OldText(i));

            const Ending ending = RunAndSignal(dir, c, copies);
            EXPECT_EQ(ending.signal, c.signal) << "the program ends as the signal asks";
            if (copies == Copies::Named && c.stop.op != Op::Open) {
                // The run was made to write the copies it holds under names of their own.
                EXPECT_NE(ending.copiesAtStop.find("~MJ"), std::string::npos) << ending.copiesAtStop;
            }

            // The new texts are those of the first files, the stopped one among them or not.
            int converted = 0;
            for (int i = 1; i <= kFiles; ++i) {
                const std::string now = ReadFile(dir / NameOf(i));
                const bool isNew = now == NewText(i);
                EXPECT_TRUE(isNew || now == OldText(i)) << NameOf(i) << " is half rewritten: " << now.size() << " bytes";
                if (isNew && converted == i - 1)
                    converted = i;
                else
                    EXPECT_FALSE(isNew) << NameOf(i) << " is new after an old one";
            }
            EXPECT_GE(converted, c.fewest);
            EXPECT_LE(converted, c.most);

            std::string names;
            for (int i = 1; i <= kFiles; ++i)
                if (i != kStopFile)
                    names += NameOf(i) + " ";
            EXPECT_EQ(ListDir(dir.Path()), names + "k") << "no copy is left";
            EXPECT_EQ(ListDir(dir / "k"), moj::fs::LastComponent(dir / NameOf(kStopFile)));
        }
    }
}

} // namespace
