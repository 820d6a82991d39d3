// A job ended from outside while it works: by a signal the program may hold (SIGTERM, SIGINT,
// SIGHUP) or by one it cannot (SIGKILL). The job runs in a child that the fault seam stops at a
// chosen call; the signal reaches it exactly there.

#include "engine/conv_engine.h"
#include "support/engine_harness.h"
#include "platform/fs/fault_seam.h"
#include "platform/fs/rewrite_record.h"
#include "platform/sys/system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using moj::fs::FaultRule;
using moj::fs::kStopProcess;
using moj::fs::Op;
using namespace moj::test;

// "日本語のテキスト" CR LF; some 1.3 MB of it, forty-odd blocks.
const std::string kSjis = Repeat(Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A"), 75000);
const std::string kEuc = Repeat(Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A"), 75000);
const std::string kEarlier = "earlier input\r\n";

enum class Method { Rename, RenameNamedTemp, CopyBack, SeveralNames, OutputFile };

struct Case {
    const char* name;
    Method method;
    FaultRule stop; // where the child stops and the signal comes
    int signal;
    // What is left: the input whole in its new text (else whole old, or for SIGKILL during a
    // copy-back neither), and the complete copy with a note naming it.
    bool inputNew;
    bool copyKept;
};

// The child's end: the signal that ended it, or -1 when it ended otherwise.
int RunAndSignal(const TConvSettings& settings, const std::string& path, const std::string& out, const Case& c)
{
    const pid_t child = ::fork();
    if (child == 0) {
        TConvEngine engine;
        engine.AllocBuffers();
        engine.UseSettings(settings);
        TMOJFile output;
        output.Path = out;
        output.Conversion = kNoOutputCode;
        output.State = fsConverted; // appended to what is there
        TMOJFile entry;
        entry.Path = path;
        entry.FileName = "big.txt";
        moj::fs::FaultSeam::Add(c.stop);
        if (c.method == Method::RenameNamedTemp)
            moj::fs::FaultSeam::Add({Op::Open, EOPNOTSUPP, "", 1, 0, true}); // no unnamed file
        try {
            RunConvertJob(engine, entry, settings.OutputToFile ? &output : nullptr);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child)
        return -1;
    if (!WIFSTOPPED(status)) {
        ADD_FAILURE() << "the job never reached the chosen point";
        return -1;
    }
    ::kill(child, c.signal);
    ::kill(child, SIGCONT);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(InterruptedJobTest, InputIsWholeAndACopyLeftBehindIsNamedInANote)
{
    const Case cases[] = {
        // Held: the rewrite runs to its end, then the program ends as asked.
        {"copy-back, SIGTERM", Method::CopyBack, {Op::Write, kStopProcess, "/big.txt", 9, 0, true}, SIGTERM, true, false},
        {"several names, SIGHUP", Method::SeveralNames, {Op::Write, kStopProcess, "/big.txt", 9, 0, true}, SIGHUP, true, false},
        {"rename, SIGINT between naming and rename", Method::Rename, {Op::Rename, kStopProcess, "/big.txt", 0, 0, true}, SIGINT, true, false},
        // Before the input is touched the job stops at once and takes its copy away.
        {"rename, named temporary file, SIGTERM", Method::RenameNamedTemp, {Op::Write, kStopProcess, "/~MJ", 1, 0, true}, SIGTERM, false, false},
        {"copy-back, SIGTERM while converting", Method::CopyBack, {Op::Read, kStopProcess, "/big.txt", 3, 0, true}, SIGTERM, false, false},
        // Not held: the input is half rewritten, the complete copy beside it, the note names both.
        {"copy-back, SIGKILL", Method::CopyBack, {Op::Write, kStopProcess, "/big.txt", 9, 0, true}, SIGKILL, false, true},
        {"several names, SIGKILL", Method::SeveralNames, {Op::Write, kStopProcess, "/big.txt", 9, 0, true}, SIGKILL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "big.txt";
        WriteFile(path, kSjis);
        TConvSettings settings;
        settings.OutputKanjiCode = ocEUC;
        settings.WayToOverwrite = c.method == Method::CopyBack ? 1 : 0;
        TempDir temp;
        settings.TempDir = temp.Path();
        std::string names = "big.txt";
        if (c.method == Method::SeveralNames) {
            ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
            names += " other";
        }
        EXPECT_EQ(RunAndSignal(settings, path, {}, c), c.signal);

        const std::string now = ReadFile(path);
        EXPECT_EQ(ListDir(temp.Path()), "");
        const std::vector<moj::fs::InterruptedRewrite> left = moj::fs::FindInterruptedRewrites(moj::sys::StateDirectory());
        if (!c.copyKept) {
            EXPECT_TRUE(now == (c.inputNew ? kEuc : kSjis)) << now.size() << " bytes";
            EXPECT_EQ(ListDir(dir.Path()), names);
            EXPECT_TRUE(left.empty());
            continue;
        }
        EXPECT_TRUE(now != kSjis && now != kEuc) << "killed half-way through the rewrite";
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].Input, path);
        EXPECT_EQ(moj::fs::DirectoryOf(left[0].Copy), dir.Path());
        EXPECT_TRUE(ReadFile(left[0].Copy) == kEuc) << "a partial copy";
        EXPECT_EQ(ListDir(dir.Path()), names + " " + moj::fs::LastComponent(left[0].Copy));
        ::unlink(left[0].Copy.c_str());
        (void)moj::fs::FindInterruptedRewrites(moj::sys::StateDirectory()); // the note goes with its copy
    }
}

// Into an output file, an end signal takes this input's text out of the file again.
TEST(InterruptedJobTest, OutputFileGoesBackToWhatEarlierInputsWrote)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        WriteFile(dir / "big.txt", kSjis);
        WriteFile(dir / "out", kEarlier);
        TConvSettings settings;
        settings.OutputKanjiCode = ocEUC;
        settings.OutputToFile = true;
        const Case c{"", Method::OutputFile, {Op::Write, kStopProcess, "/out", 1, 0, true}, signal, false, false};
        EXPECT_EQ(RunAndSignal(settings, dir / "big.txt", dir / "out", c), signal);
        EXPECT_EQ(ReadFile(dir / "out"), kEarlier);
        EXPECT_TRUE(ReadFile(dir / "big.txt") == kSjis);
        EXPECT_EQ(ListDir(dir.Path()), "big.txt out");
    }
}

} // namespace
