// The file job end to end on real files: what each outcome leaves on disk, and what each
// failure leaves behind.

#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "platform/fs/fault_seam.h"
#include "platform/fs/file_system.h"
#include "platform/fs/rewrite_record.h"
#include "platform/sys/system.h"
#include "support/child_process.h"
#include "support/engine_harness.h"
#include "support/file_job_fixture.h"
#include "support/other_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using moj::fs::FaultRule;
using moj::fs::Op;
using moj::fs::ScopedFaults;
using namespace moj::test;

// "日本語のテキスト" CR LF in both codes.
const std::string kSjisLine = Hex("93 FA 96 7B 8C EA 82 CC 83 65 83 4C 83 58 83 67 0D 0A");
const std::string kEucLine = Hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 0D 0A");

// Enough text for several input and output blocks.
const std::string kSjisText = Repeat(kSjisLine, 5000);
const std::string kEucText = Repeat(kEucLine, 5000);

struct stat StatOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

class FileJobTest : public FileJobFixture {
protected:
    void SetUp() override
    {
        FileJobFixture::SetUp();
        settings.OutputKanjiCode = ocEUC;
    }
    void TearDown() override { moj::fs::FaultSeam::Clear(); }

    void UseOutputFile() { settings.OutputToFile = true; }
    static std::string StateDir() { return moj::sys::StateDirectory(); }
    void UseCopyMethod(const std::string& tempDir)
    {
        settings.WayToOverwrite = 1;
        settings.TempDir = tempDir;
    }

};

// ---- What CheckFile and OpenInput decide before anything is written ----

TEST_F(FileJobTest, FilesThatAreNotConvertedAreSkippedWithTheirReason)
{
    ::mkdir((dir / "folder").c_str(), 0755);
    ::mkfifo((dir / "fifo").c_str(), 0644);
    WriteFile(dir / "empty", "");
    WriteFile(dir / "readonly", kSjisText);
    WriteFile(dir / "nowritebit", kSjisText);
    ASSERT_EQ(::chmod((dir / "nowritebit").c_str(), 0444), 0); // read-only, for root too
    WriteFile(dir / "binary", Hex("00 01 02 03 93 FA"));
    WriteFile(dir / "euc", kEucText);
    WriteFile(dir / "ascii", "plain text\r\n");

    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        TSkipReason reason;
        TFileImage icon; // NoImage: whatever the job leaves
    };
    const Case cases[] = {
        {"missing", srNotFound, IsntFileImage},
        {"folder", srDirectory, DirImage},
        {"fifo", srVolumeLabel, IsntFileImage},
        {"socket", srVolumeLabel, IsntFileImage},
        {"empty", srEmpty, NoImage},
        {"readonly", srReadOnly, NoImage},
        {"nowritebit", srReadOnly, NoImage},
        {"binary", srBinary, BinaryFileImage},
        {"euc", srAlreadyEUC, EUCFileImage},
        {"ascii", srNoKanji, AsciiFileImage},
    };
    // Anything the job opens fails loudly, so a skip that opened a FIFO or socket shows.
    ScopedFaults faults({{Op::Open, EIO, "fifo"}, {Op::Open, EIO, "socket"}, {Op::Access, EACCES, "readonly"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat st{};
        const bool regular = ::stat((dir / c.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const std::string before = regular ? ReadFile(dir / c.name) : "";
        TMOJFile entry = Entry(c.name);
        EXPECT_EQ(Run(entry), "");
        EXPECT_EQ(entry.State, fsSkipped);
        EXPECT_EQ(entry.Reason, c.reason);
        if (c.icon != NoImage) {
            EXPECT_EQ(entry.Icon, c.icon);
        }
        if (regular) {
            EXPECT_EQ(ReadFile(dir / c.name), before);
        }
    }
    ::close(socketFd);
    // No temporary file was made for any of them.
    EXPECT_EQ(ListDir(dir.Path()), "ascii binary empty euc fifo folder nowritebit readonly socket");
}

TEST_F(FileJobTest, ReadOnlyFileIsConvertedIntoAnOutputFile)
{
    WriteFile(dir / "in", kSjisText);
    UseOutputFile();
    TMOJFile entry = Entry("in");
    TMOJFile output = OutputEntry("out");
    ScopedFaults faults({{Op::Access, EACCES, "/in"}});
    EXPECT_EQ(Run(entry, &output), "");
    EXPECT_EQ(entry.State, fsConverted);
    EXPECT_EQ(ReadFile(dir / "out"), kEucText);
    EXPECT_EQ(ReadFile(dir / "in"), kSjisText);
}

TEST_F(FileJobTest, FileHeldByAnotherIsSkippedAsAccessDenied)
{
    WriteFile(dir / "in", kSjisText);
    moj::fs::File holder;
    ASSERT_EQ(holder.Open((dir / "in").c_str(), moj::fs::OpenMode::ReadExclusive), 0);

    TMOJFile entry = Entry("in");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsSkipped);
    EXPECT_EQ(entry.Reason, srAccessDenied);
    ASSERT_EQ(holder.Close(), 0);

    // Once it is free, the next run converts it.
    TMOJFile again = Entry("in");
    EXPECT_EQ(Run(again), "");
    EXPECT_EQ(again.State, fsConverted);
}

// What another program holds its own way keeps the job out: open for appending (a log being
// written), or locked with lockf. The file is left as it is, whatever that program writes.
TEST_F(FileJobTest, FileOpenOrLockedElsewhereIsSkippedAsAccessDenied)
{
    struct Row {
        const char* name;
        int (*hold)(const char* path); // in the other process: 0 once it holds the file
    };
    const Row rows[] = {
        {"open for appending", [](const char* path) { return ::open(path, O_WRONLY | O_APPEND) >= 0 ? 0 : errno; }},
        {"lockf",
         [](const char* path) {
             const int fd = ::open(path, O_RDWR);
             return fd >= 0 && ::lockf(fd, F_LOCK, 0) == 0 ? 0 : errno;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteFile(dir / "in", kSjisText);
        const std::string path = dir / "in";
        OtherProcess other([&] { return static_cast<int64_t>(r.hold(path.c_str())); });
        ASSERT_EQ(other.Result(std::chrono::seconds(2)), 0);
        TMOJFile entry = Entry("in");
        EXPECT_EQ(Run(entry), "");
        EXPECT_EQ(entry.State, fsSkipped);
        EXPECT_EQ(entry.Reason, srAccessDenied);
        EXPECT_TRUE(ReadFile(path) == kSjisText);
        EXPECT_EQ(ListDir(dir.Path()), "in");
    }
}

// A program that opens the input while the job converts it waits until the job lets go. One
// that would write is let in on the file as it was (the job leaves it); a reader gets the old
// text and the job replaces the file.
TEST_F(FileJobTest, ProgramOpeningTheInputDuringTheConversionLosesNothing)
{
    struct Row {
        const char* name;
        bool writer;
    };
    for (const Row r : {Row{"appender", true}, Row{"reader", false}}) {
        SCOPED_TRACE(r.name);
        const std::string path = dir / "in";
        WriteFile(path, kSjisText);
        TMOJFile entry = Entry("in");
        engine.UseSettings(settings);
        // Once the input is open, before it is read, the other program opens it.
        std::optional<OtherProcess> other;
        bool reached = false;
        const auto openElsewhere = [&] {
            other.emplace([&]() -> int64_t {
                const int fd = ::open(path.c_str(), r.writer ? O_WRONLY | O_APPEND : O_RDONLY);
                if (fd < 0)
                    return -1;
                if (r.writer)
                    return ::write(fd, "tail\n", 5);
                char buffer[4096];
                int64_t total = 0;
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    total += n;
                return total;
            });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!engine.InFile.LeaseBroken() && std::chrono::steady_clock::now() < deadline)
                ::usleep(1000);
            reached = engine.InFile.LeaseBroken();
        };
        const TJobResult job = engine.RunJob(entry, nullptr, TJobKind::Convert, openElsewhere);
        ASSERT_TRUE(other.has_value()) << "the input was never opened";
        ASSERT_TRUE(reached) << "the other open never reached the file";
        const std::optional<int64_t> result = other->Result(std::chrono::seconds(2));
        ASSERT_TRUE(result.has_value()) << "the other program still waits";
        if (r.writer) {
            EXPECT_EQ(entry.State, fsSkipped);
            EXPECT_EQ(entry.Reason, srAccessDenied);
            EXPECT_EQ(*result, 5);
            EXPECT_TRUE(ReadFile(path) == kSjisText + "tail\n") << "the appended line is kept";
        } else {
            EXPECT_TRUE(job.Converted);
            EXPECT_EQ(*result, static_cast<int64_t>(kSjisText.size()));
            EXPECT_TRUE(ReadFile(path) == kEucText);
        }
        EXPECT_EQ(ListDir(dir.Path()), "in");
    }
}

TEST_F(FileJobTest, OpenFailureOtherThanAccessDeniedAbortsTheEntry)
{
    WriteFile(dir / "in", kSjisText);
    TMOJFile entry = Entry("in");
    ScopedFaults faults({{Op::Open, EIO, "/in"}});
    EXPECT_EQ(Run(entry), dir / "in" + ": " + std::strerror(EIO));
    EXPECT_EQ(entry.State, fsAborted);
    EXPECT_EQ(ReadFile(dir / "in"), kSjisText);
}

// ---- Replacing the input ----

TEST_F(FileJobTest, RenameMethodReplacesTheInputAndLeavesNothingElse)
{
    WriteFile(dir / "in.txt", kSjisText);
    TMOJFile entry = Entry("in.txt");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsConverted);
    EXPECT_EQ(entry.Conversion, ocEUC * 16 + kcShiftJIS);
    EXPECT_EQ(entry.Icon, EUCFileImage);
    EXPECT_EQ(ReadFile(dir / "in.txt"), kEucText);
    EXPECT_EQ(ListDir(dir.Path()), "in.txt");
}

// The settings the first block is classified by come from the record the job is handed: each
// row would be skipped under the fixture's defaults.
TEST_F(FileJobTest, DetectionFollowsTheHandedSettings)
{
    std::string lfText = kSjisText;
    for (size_t at; (at = lfText.find("\r\n")) != std::string::npos;)
        lfText.erase(at, 1);
    struct Row {
        const char* name;
        void (*change)(TConvSettings&);
        std::string input;
        std::string output;
        uint8_t conversion;
    };
    const Row rows[] = {
        {"forced input code", [](TConvSettings& s) { s.InputKanjiCode = kcEUC; }, "plain\r\n", "plain\r\n",
         InputConversion(kcEUC, ocShiftJIS)},
        {"newline code", [](TConvSettings& s) { s.OutputNewlineCode = nlLF; }, kSjisText, lfText,
         InputConversion(kcShiftJIS, ocShiftJIS)},
        {"forced newline conversion",
         [](TConvSettings& s) {
             s.OutputNewlineCode = nlCRLF;
             s.ForceNewlineConv = true;
         },
         kSjisText, kSjisText, InputConversion(kcShiftJIS, ocShiftJIS)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        settings = TConvSettings{};
        TMOJFile unchanged = Entry("in");
        WriteFile(dir / "in", r.input);
        ASSERT_EQ(Run(unchanged), "");
        EXPECT_EQ(unchanged.State, fsSkipped);

        r.change(settings);
        TMOJFile entry = Entry("in");
        ASSERT_EQ(Run(entry), "");
        EXPECT_EQ(entry.State, fsConverted);
        EXPECT_EQ(entry.Conversion, r.conversion);
        EXPECT_EQ(ReadFile(dir / "in"), r.output);
    }
}

// Short texts: their Shift-JIS and EUC forms are converted, their Unicode forms skipped and
// left byte for byte; in an output file nothing of them is written.
TEST_F(FileJobTest, UnicodeTextsAreSkippedUntouchedAndShortKanjiTextsConverted)
{
    struct Row {
        const char* name;
        std::string bytes;
        TSkipReason reason; // srNone: converted
    };
    const Row rows[] = {
        {"日 Shift-JIS", Hex("93 FA 0A"), srNone},
        {"日 EUC", Hex("C6 FC 0A"), srNone},
        {"漢字 Shift-JIS", Hex("8A BF 8E 9A 0A"), srNone},
        {"漢字 EUC", Hex("B4 C1 BB FA 0A"), srNone},
        {"文字 EUC", Hex("CA B8 BB FA"), srNone}, // CA B8 alone would be UTF-8
        {"日 UTF-8", Hex("E6 97 A5 0A"), srAlreadyUTF8},
        {"漢字 UTF-8", Hex("E6 BC A2 E5 AD 97 0A"), srAlreadyUTF8},
        {"形式 UTF-8", Hex("E5 BD A2 E5 BC 8F 0A"), srAlreadyUTF8},
        {"UTF-8 mark", Hex("EF BB BF") + "abc\n", srAlreadyUTF8},
        {"漢字 UTF-16LE", Hex("FF FE 22 6F 57 5B 0A 00"), srUtf16},
        {"漢字 UTF-16BE", Hex("FE FF 6F 22 5B 57 00 0A"), srUtf16},
    };
    for (const bool toFile : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (toFile ? ", output to file" : ", overwrite"));
            settings = TConvSettings{};
            settings.OutputToFile = toFile;
            // The other code than the text's, so that every kanji text has something to do.
            const bool utf8 = r.reason == srAlreadyUTF8;
            if (utf8 && toFile)
                continue; // copied into the output file as it is
            settings.OutputKanjiCode = utf8 ? ocUTF8 : std::string_view(r.name).ends_with("EUC") ? ocShiftJIS : ocEUC;
            WriteFile(dir / "in", r.bytes);
            ::unlink((dir / "out").c_str());
            TMOJFile entry = Entry("in");
            TMOJFile output = OutputEntry("out");
            ASSERT_EQ(Run(entry, &output), "");
            if (r.reason == srNone) {
                EXPECT_EQ(entry.State, fsConverted);
                EXPECT_NE(toFile ? ReadFile(dir / "out") : ReadFile(dir / "in"), r.bytes);
                continue;
            }
            EXPECT_EQ(entry.State, fsSkipped);
            EXPECT_EQ(entry.Reason, r.reason);
            EXPECT_EQ(entry.Icon, utf8 ? UTF8FileImage : CantIdentFileImage);
            EXPECT_EQ(ReadFile(dir / "in"), r.bytes);
            EXPECT_EQ(ListDir(dir.Path()), "in");
        }
    }
}

// Every name of a file with several sees the converted text: it is copied back, not renamed.
TEST_F(FileJobTest, FileWithSeveralNamesIsCopiedBack)
{
    const std::string path = dir / "in";
    WriteFile(path, kSjisText);
    ASSERT_EQ(::link(path.c_str(), (dir / "other-name").c_str()), 0);
    const ino_t inode = StatOf(path).st_ino;
    TMOJFile entry = Entry("in");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsConverted);
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_TRUE(ReadFile(dir / "other-name") == kEucText);
    EXPECT_EQ(ListDir(dir.Path()), "in other-name");
}

// Metadata that cannot be carried over fails the job before the input is touched, and leaves
// no temporary file.
TEST_F(FileJobTest, MetadataThatCannotBeCopiedFailsBeforeTheInputIsReplaced)
{
    for (const Op op : {Op::SetMode, Op::SetXattr}) {
        const std::string path = dir / "in";
        WriteFile(path, kSjisText);
        const bool xattr = ::setxattr(path.c_str(), "user.origin", "mail", 4, 0) == 0;
        if (op == Op::SetXattr && !xattr)
            continue; // nothing to copy on this file system
        SCOPED_TRACE(op == Op::SetMode ? "mode" : "attribute");
        TMOJFile entry = Entry("in");
        std::string message;
        {
            ScopedFaults faults({{op, EIO, ""}});
            message = Run(entry);
        }
        EXPECT_TRUE(message.ends_with(std::strerror(EIO))) << message;
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_TRUE(ReadFile(path) == kSjisText);
        EXPECT_EQ(ListDir(dir.Path()), "in");
    }
}

// A user-defined character has no place in EUC or JIS: the file is not converted, and an
// output file goes back to what earlier inputs wrote.
TEST_F(FileJobTest, UserDefinedCharacterSkipsTheFileAndLeavesNothing)
{
    const std::string text = kSjisText + Hex("F0 40") + kSjisLine;
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "output to file" : "overwrite");
        settings.OutputToFile = toFile;
        WriteFile(dir / "a", kSjisLine);
        WriteFile(dir / "in", text);
        ::unlink((dir / "out").c_str());
        TMOJFile output = OutputEntry("out");
        if (toFile) {
            TMOJFile a = Entry("a");
            ASSERT_EQ(Run(a, &output), "");
        }
        TMOJFile entry = Entry("in");
        EXPECT_EQ(Run(entry, &output), "");
        EXPECT_EQ(entry.State, fsSkipped);
        EXPECT_EQ(entry.Reason, srUserDefinedChar);
        EXPECT_EQ(entry.Icon, ShiftJISFileImage);
        EXPECT_TRUE(ReadFile(dir / "in") == text);
        if (toFile) {
            EXPECT_TRUE(ReadFile(dir / "out") == kEucLine);
        }
        EXPECT_EQ(ListDir(dir.Path()), toFile ? "a in out" : "a in");
    }
}

TEST_F(FileJobTest, ReplacedFileKeepsModeExtendedAttributesAndAcl)
{
    const std::string path = dir / "in";
    WriteFile(path, kSjisText);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool xattrs = ::setxattr(path.c_str(), "user.origin", "mail", 4, 0) == 0;
    const std::string setfacl = "setfacl -m u:nobody:r '" + path + "' 2>/dev/null";
    const bool acl = std::system(setfacl.c_str()) == 0;
    char aclBefore[256];
    const ssize_t aclSize = acl ? ::getxattr(path.c_str(), "system.posix_acl_access", aclBefore, sizeof aclBefore) : -1;

    TMOJFile entry = Entry("in");
    ASSERT_EQ(Run(entry), "");
    ASSERT_EQ(ReadFile(path), kEucText);

    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    if (xattrs) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
        EXPECT_STREQ(value, "mail");
    }
    if (aclSize > 0) {
        char aclAfter[256];
        ASSERT_EQ(::getxattr(path.c_str(), "system.posix_acl_access", aclAfter, sizeof aclAfter), aclSize);
        EXPECT_EQ(std::string(aclAfter, aclSize), std::string(aclBefore, aclSize));
    }
    if (!xattrs || aclSize <= 0)
        GTEST_SKIP() << "this file system keeps no user xattrs or ACLs; only the mode was checked";
}

TEST_F(FileJobTest, SymbolicLinkStaysALinkAndItsTargetIsConverted)
{
    ::mkdir((dir / "real").c_str(), 0755);
    WriteFile(dir / "real/target", kSjisText);
    ASSERT_EQ(::symlink("real/target", (dir / "link").c_str()), 0);

    TMOJFile entry = Entry("link");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsConverted);
    struct stat st{};
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "real/target"), kEucText);
    // The temporary file was made beside the target, where the rename can replace it.
    EXPECT_EQ(ListDir(dir / "real"), "target");
}

TEST_F(FileJobTest, CopyMethodRewritesTheSameFileWithoutStaleBytes)
{
    TempDir temp;
    UseCopyMethod(temp.Path());
    settings.OutputKanjiCode = ocShiftJIS;
    const std::string path = dir / "in";
    // Half-width kana take two bytes in EUC and one in Shift-JIS.
    WriteFile(path, Repeat(kEucLine + Hex("8E B1 8E B2 0D 0A"), 3000));
    const ino_t inode = StatOf(path).st_ino;

    TMOJFile entry = Entry("in");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(entry.State, fsConverted);
    EXPECT_EQ(ReadFile(path), Repeat(kSjisLine + Hex("B1 B2 0D 0A"), 3000)); // no old tail
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(ListDir(temp.Path()), "");
    EXPECT_EQ(ListDir(dir.Path()), "in");
}

// The copy that is copied back lies beside the input, on its file system, not in TempDir (a
// tmpfs, perhaps, that a reboot empties); where the input's directory takes no new file, it
// lies in the user's state directory. Neither TempDir nor the current directory gets anything.
TEST_F(FileJobTest, CopyBackKeepsItsCopyOnDiskBesideTheInput)
{
    struct Case {
        const char* name;
        std::vector<FaultRule> rules;
        bool besideTheInput;
    };
    // The unnamed file is the second open of a job; the named fallback is "~MJ...".
    const Case cases[] = {
        {"input's directory", {}, true},
        {"input's directory takes no new file",
         {{Op::Open, EACCES, dir.Path(), 1, 0, true}, {Op::Open, EACCES, dir / "~MJ"}}, false},
    };
    TempDir cwd;
    const std::string saved = moj::fs::CurrentDir();
    ASSERT_EQ(moj::fs::SetCurrentDir(cwd.Path().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        UseCopyMethod(temp.Path());
        WriteFile(dir / "in", kSjisText);
        const ino_t inode = StatOf(dir / "in").st_ino;
        TMOJFile entry = Entry("in");
        std::vector<FaultRule> rules = c.rules;
        // Stop half-way through the copy-back, so that the copy shows where it was made.
        rules.push_back({Op::Write, EIO, "/in", 0, 40000, true});
        {
            ScopedFaults faults(rules);
            EXPECT_EQ(Run(entry), dir / "in" + ": " + std::strerror(EIO));
        }
        EXPECT_EQ(StatOf(dir / "in").st_ino, inode);
        EXPECT_EQ(ListDir(temp.Path()), "");
        EXPECT_EQ(ListDir(cwd.Path()), "");
        const std::vector<moj::fs::InterruptedRewrite> left = moj::fs::FindInterruptedRewrites(StateDir());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].Input, dir / "in");
        EXPECT_EQ(moj::fs::DirectoryOf(left[0].Copy), c.besideTheInput ? dir.Path() : StateDir());
        EXPECT_TRUE(ReadFile(left[0].Copy) == kEucText);
        ::unlink(left[0].Copy.c_str());
        EXPECT_TRUE(moj::fs::FindInterruptedRewrites(StateDir()).empty()) << "a note without its copy goes";
    }
    ASSERT_EQ(moj::fs::SetCurrentDir(saved.c_str()), 0);
}

TEST_F(FileJobTest, PreserveTimestampKeepsTheTimeToTheNanosecond)
{
    const std::string path = dir / "in";
    WriteFile(path, kSjisText);
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    for (const uint8_t method : {0, 1}) {
        SCOPED_TRACE(method);
        TempDir temp;
        UseCopyMethod(temp.Path());
        settings.WayToOverwrite = method;
        settings.PreserveTimestamp = true;
        settings.OutputKanjiCode = method == 0 ? ocEUC : ocShiftJIS;
        TMOJFile entry = Entry("in");
        ASSERT_EQ(Run(entry), "");
        ASSERT_EQ(entry.State, fsConverted);
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    }
    EXPECT_EQ(ReadFile(path), kSjisText);
}

TEST_F(FileJobTest, TrailingCtrlZIsRemovedOnlyAsTheLastByte)
{
    struct Case {
        const char* tail;
        const char* kept;
    };
    const Case cases[] = {
        {"1A", ""},
        {"1A 1A", "1A"},
        {"1A 0D 0A", "1A 0D 0A"},
        {"41", "41"},
    };
    settings.RemoveCtrlZ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        WriteFile(dir / "in", kSjisLine + Hex(c.tail));
        TMOJFile entry = Entry("in");
        ASSERT_EQ(Run(entry), "");
        EXPECT_EQ(ToHex(ReadFile(dir / "in")), ToHex(kEucLine + Hex(c.kept)));
    }
}

// ---- Output-to-file mode ----

TEST_F(FileJobTest, OutputFileCollectsInputsAcrossRuns)
{
    UseOutputFile();
    settings.PreserveTimestamp = true;
    WriteFile(dir / "a", kSjisLine);
    WriteFile(dir / "b", Repeat(kSjisLine, 2));
    WriteFile(dir / "out", "stale text of another day\n");
    const timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), old, 0), 0);

    TMOJFile output = OutputEntry("out");
    TMOJFile a = Entry("a");
    TMOJFile b = Entry("b");
    EXPECT_EQ(Run(a, &output), "");
    EXPECT_EQ(output.State, fsConverted);
    EXPECT_EQ(output.Conversion, ocEUC);
    EXPECT_EQ(output.Icon, EUCFileImage);
    EXPECT_EQ(a.Icon, ShiftJISFileImage); // the input keeps the picture of what it holds
    EXPECT_EQ(Run(b, &output), "");
    EXPECT_EQ(ReadFile(dir / "out"), Repeat(kEucLine, 3)); // created anew, then appended

    // A later run into the same output entry appends again.
    TMOJFile again = Entry("a");
    EXPECT_EQ(Run(again, &output), "");
    EXPECT_EQ(ReadFile(dir / "out"), Repeat(kEucLine, 4));
    EXPECT_NE(StatOf(dir / "out").st_mtim.tv_sec, 1000000000); // never given an input's time
    EXPECT_EQ(ReadFile(dir / "a"), kSjisLine);
}

TEST_F(FileJobTest, ViewerModeLeavesTheInputAndKeepsTheCopy)
{
    TempDir temp;
    settings.TempDir = temp.Path();
    WriteFile(dir / "in", kSjisText);
    TMOJFile entry = Entry("in");
    engine.UseSettings(settings);
    const std::string copy(engine.RunJob(entry, nullptr, TJobKind::ViewerCopy).ViewerCopy);
    EXPECT_EQ(entry.State, fsWaiting);
    EXPECT_EQ(entry.Icon, ShiftJISFileImage);
    EXPECT_EQ(ReadFile(dir / "in"), kSjisText);
    EXPECT_EQ(copy.rfind(temp.Path() + "~MJ", 0), 0u) << copy;
    EXPECT_EQ(ReadFile(copy), kEucText);
}

// ---- Failures and what they leave behind ----

// The input is checked, then changes before it is read.
TEST_F(FileJobTest, InputThatChangesSizeFailsAndLeavesNoTemporaryFile)
{
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        WriteFile(dir / "in", kSjisText);
        const std::string changed = grow ? kSjisText + kSjisLine : kSjisText.substr(0, 1000);
        // The job stops itself as it opens the input, after the check; the file changes then.
        const pid_t child = ::fork();
        if (child == 0) {
            moj::fs::FaultSeam::Add({Op::Open, moj::fs::kStopProcess, "/in", 0, 0, true});
            TMOJFile entry = Entry("in");
            engine.UseSettings(settings);
            try {
                engine.RunJob(entry, nullptr, TJobKind::Convert);
            } catch (const EMOJError& e) {
                ::_exit(e.Message() == "読み込んだサイズとファイルのサイズが一致しません" ? 0 : 3);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(5); // no error
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the job never opened the input";
        WriteFile(dir / "in", changed);
        ::kill(child, SIGCONT);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "0: the size mismatch, 3: another message, 4: another error, 5: none";
        EXPECT_EQ(ReadFile(dir / "in"), changed);
        EXPECT_EQ(ListDir(dir.Path()), "in");
    }
}

TEST_F(FileJobTest, OutputFileThatCannotBeOpenedKeepsItsEarlierContent)
{
    UseOutputFile();
    WriteFile(dir / "in", kSjisLine);
    WriteFile(dir / "out", "earlier");
    TMOJFile output = OutputEntry("out");
    output.State = fsConverted; // appending
    TMOJFile entry = Entry("in");
    for (const Op op : {Op::Open, Op::Seek}) {
        ScopedFaults faults({{op, EIO, "/out"}});
        EXPECT_EQ(Run(entry, &output), dir / "out" + " をオープンできません");
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_EQ(ReadFile(dir / "out"), "earlier");
    }
}

// A link to the input made after the output file was chosen: the run says why, and neither
// file changes.
TEST_F(FileJobTest, OutputFileThatIsTheInputUnderAnotherNameIsRefusedWithTheReason)
{
    UseOutputFile();
    for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        WriteFile(dir / "in", kSjisLine);
        ::unlink((dir / "out").c_str());
        ASSERT_EQ(symbolic ? ::symlink("in", (dir / "out").c_str()) : ::link((dir / "in").c_str(), (dir / "out").c_str()), 0);
        TMOJFile output = OutputEntry("out");
        TMOJFile entry = Entry("in");
        EXPECT_EQ(Run(entry, &output), dir / "out" + " をオープンできません\r出力先のファイルは、変換中の入力元と同じファイルです。");
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_EQ(ReadFile(dir / "in"), kSjisLine);
    }
}

// The temporary file is made without a name where the file system allows, and named when it
// is complete; where it cannot be made, or named, nothing is left and the input is whole.
TEST_F(FileJobTest, TemporaryFileThatCannotBeCreatedOrNamedLeavesNothing)
{
    // The second open of a job is the unnamed temporary file's (the first is the input's).
    const FaultRule noUnnamed{Op::Open, EOPNOTSUPP, "", 1, 0, true};
    struct Case {
        const char* name;
        std::vector<FaultRule> rules;
        std::string message; // empty: converted
    };
    const Case cases[] = {
        {"unnamed refused: a named file instead", {noUnnamed}, ""},
        // Nowhere: neither beside the input nor in the state directory.
        {"neither can be made", {{Op::Open, EOPNOTSUPP, "/", 1}, {Op::Open, EACCES, "/~MJ"}}, "テンポラリファイルを作成できません"},
        {"every name taken", {{Op::Link, EEXIST, "/~MJ"}}, "テンポラリファイルを作成できません"},
        {"naming fails", {{Op::Link, EIO, "/~MJ"}}, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "in", kSjisText);
        TMOJFile entry = Entry("in");
        std::string message;
        {
            ScopedFaults faults(c.rules);
            message = Run(entry);
        }
        EXPECT_EQ(ListDir(dir.Path()), "in");
        if (c.message.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(ReadFile(dir / "in") == kEucText);
            continue;
        }
        EXPECT_TRUE(message.ends_with(c.message)) << message;
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_TRUE(ReadFile(dir / "in") == kSjisText);
    }
}

TEST_F(FileJobTest, TakenTemporaryNamesAreLeftAlone)
{
    // Names already taken, by a file or by a link planted to redirect the write, survive.
    WriteFile(dir / "in", kSjisText);
    WriteFile(dir / "victim", "keep me");
    const std::string first = dir / "~MJ0000000001.TMP";
    const std::string second = dir / "~MJ0000000002.TMP";
    ASSERT_EQ(::symlink((dir / "victim").c_str(), first.c_str()), 0);
    WriteFile(second, "someone else's");

    TMOJFile entry = Entry("in");
    EXPECT_EQ(Run(entry), "");
    EXPECT_EQ(ReadFile(dir / "in"), kEucText);
    EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
    EXPECT_EQ(ReadFile(second), "someone else's");
}

// Another user who can write to TempDir or to the input's directory plants names of the
// copies' form: the copy is made all the same, under a name of its own, readable by no one else.
TEST_F(FileJobTest, PlantedTemporaryNamesDoNotStopTheJob)
{
    enum class Mode { Rename, CopyBack, Viewer };
    for (const Mode mode : {Mode::Rename, Mode::CopyBack, Mode::Viewer}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir shared;
        WriteFile(dir / "in", kSjisText);
        for (int i = 0; i < 16; ++i) {
            for (const std::string& where : {shared.Path(), dir.Path()})
                WriteFile(where + "~MJ" + std::string(8, '0') + std::to_string(10 + i) + ".TMP", "planted");
        }
        settings.WayToOverwrite = mode == Mode::CopyBack ? 1 : 0;
        settings.TempDir = shared.Path();
        TMOJFile entry = Entry("in");
        engine.UseSettings(settings);
        std::string message;
        std::string copy;
        try {
            copy = engine.RunJob(entry, nullptr, mode == Mode::Viewer ? TJobKind::ViewerCopy : TJobKind::Convert)
                       .ViewerCopy;
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "");
        if (mode != Mode::Viewer) {
            EXPECT_TRUE(ReadFile(dir / "in") == kEucText);
            continue;
        }
        ASSERT_EQ(moj::fs::DirectoryOf(copy), shared.Path());
        const std::string name = moj::fs::LastComponent(copy);
        EXPECT_TRUE(name.size() > 12 && name.starts_with("~MJ") && name.ends_with(".TMP")) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3), name.size() - 4) << name;
        EXPECT_EQ(StatOf(copy).st_mode & 0777, 0600u);
        EXPECT_TRUE(ReadFile(copy) == kEucText);
    }
}

// A group-writable file of another user, converted by a member of the group: it stays that
// user's file (the same inode, its owner and group), since the new file could not be given away.
TEST_F(FileJobTest, AnotherUsersFileKeepsItsOwner)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to make files of two users";
    constexpr uid_t kOwner = kNobody;
    constexpr uid_t kMember = 61234;
    constexpr gid_t kGroup = 61234;
    // Both users reach the scratch directory; the member may make files in it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    TempDir state;
    ASSERT_EQ(::chown(state.Path().c_str(), kMember, kGroup), 0);
    const std::string path = dir / "shared.txt";
    WriteFile(path, kSjisText);
    ASSERT_EQ(::chown(path.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    const ino_t inode = StatOf(path).st_ino;
    for (const uint8_t way : {0, 1}) {
        SCOPED_TRACE(way == 0 ? "rename method" : "copy method");
        WriteFile(path, kSjisText);
        settings.WayToOverwrite = way;
        settings.TempDir = state.Path();
        const int status = RunInChild([&] {
            if (::setgroups(1, &kGroup) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0
                || ::setresuid(kMember, kMember, kMember) != 0)
                return kCannotDropRoot;
            ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
            TConvEngine job;
            job.AllocBuffers();
            job.UseSettings(settings);
            TMOJFile entry = Entry("shared.txt");
            try {
                RunConvertJob(job, entry, nullptr);
            } catch (...) {
                return 1;
            }
            return entry.State == fsConverted ? 0 : 3;
        });
        ASSERT_EQ(status, 0);
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_TRUE(ReadFile(path) == kEucText);
        EXPECT_EQ(ListDir(dir.Path()), "shared.txt");
    }
}

// A full disk while the unnamed temporary file is written: the message names its directory
// once, as the place that ran out of space.
TEST_F(FileJobTest, WriteErrorOnAnUnnamedFileNamesItsDirectoryOnce)
{
    TempDir temp;
    for (const bool viewer : {false, true}) {
        SCOPED_TRACE(viewer ? "viewer's copy" : "rewrite");
        WriteFile(dir / "in", kSjisText);
        settings.TempDir = temp.Path();
        TMOJFile entry = Entry("in");
        engine.UseSettings(settings);
        std::string message;
        {
            ScopedFaults faults({{Op::Write, ENOSPC, "", 0, 40000}});
            try {
                engine.RunJob(entry, nullptr, viewer ? TJobKind::ViewerCopy : TJobKind::Convert);
            } catch (const Exception& e) {
                message = e.Message();
            }
        }
        const std::string where = viewer ? temp.Path() : dir.Path();
        EXPECT_EQ(message, where + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(ListDir(temp.Path()), "");
        EXPECT_EQ(ListDir(dir.Path()), "in");
    }
}

// A full disk or an I/O error while the converted text is written: the entry is aborted and
// the input is untouched; the temporary file stays as far as it got, the output file goes
// back to where this input began.
TEST_F(FileJobTest, WriteFailureDuringConversionLeavesTheInputUntouched)
{
    struct Case {
        const char* name;
        Op op;
        int error;
        int skip;
        uint64_t bytesBefore;
    };
    const Case cases[] = {
        {"disk full", Op::Write, ENOSPC, 0, 50000},
        {"read error", Op::Read, EIO, 1, 0}, // after the first block
        {"close", Op::Close, EIO, 0, 0},
        {"sync", Op::Sync, EIO, 0, 0},
    };
    for (const bool named : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary file" : ", unnamed temporary file"));
        TempDir work;
        WriteFile(work / "in", kSjisText);
        TMOJFile entry;
        entry.Path = work / "in";
        entry.FileName = "in";
        // Only the temporary file is written, synced, and closed first; the input is read.
        std::vector<FaultRule> rules{{c.op, c.error, c.op == Op::Read ? "/in" : "", c.skip, c.bytesBefore, true}};
        if (named)
            rules.push_back({Op::Open, EOPNOTSUPP, "", 1, 0, true}); // no unnamed file
        {
            ScopedFaults faults(rules);
            EXPECT_NE(Run(entry), "");
        }
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_EQ(ReadFile(work / "in"), kSjisText);
        // The partial temporary file goes too: it would only keep the disk full.
        EXPECT_EQ(ListDir(work.Path()), "in");
    }
}

// Output that leaves in several staged pieces, the second of which fails to go out (or the
// write-back of the first), or whose input fails to be read while a piece is being written:
// the error names the file, the input is untouched, no partial temporary file stays, and the
// output file goes back to what earlier inputs wrote. Converted on the engine's thread and in
// pieces on the piece runner's, whose reads are larger.
TEST_F(FileJobTest, FailureAtTheSecondStagedPieceLeavesNothingHalfWritten)
{
    enum class Into { Rename, CopyBack, OutputFile };
    struct Case {
        const char* name;
        Into into;
        Op op;
        int skip;
    };
    // The read that fails comes after two pieces are staged: the second is still being written.
    // In pieces, the first block is read for the detection and the rest a piece at a time.
    const int readsOfTwoPieces = static_cast<int>(2 * TConvEngine::kStageSize / TConvEngine::kBufferSize);
    const int readsOfTwoPiecesInPieces = static_cast<int>(1 + 2 * TConvEngine::kStageSize / TPieceRunner::kPieceSize);
    const Case cases[] = {
        {"rename, second write", Into::Rename, Op::Write, 1},
        {"rename, write-back", Into::Rename, Op::WriteBack, 0},
        {"copy-back, second write", Into::CopyBack, Op::Write, 1},
        {"output file, second write", Into::OutputFile, Op::Write, 1},
        {"output file, write-back", Into::OutputFile, Op::WriteBack, 0},
        {"rename, read after two pieces", Into::Rename, Op::Read, readsOfTwoPieces},
        {"output file, read after two pieces", Into::OutputFile, Op::Read, readsOfTwoPieces},
    };
    const size_t lines = 3 * TConvEngine::kStageSize / kSjisLine.size();
    const std::string big = Repeat(kSjisLine, lines);
    for (const bool inPieces : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (inPieces ? ", in pieces" : ", in one"));
            engine.PiecesFrom = inPieces ? 0 : UINT64_MAX;
            const int skip = inPieces && c.op == Op::Read ? readsOfTwoPiecesInPieces : c.skip;
            TempDir work;
            WriteFile(work / "in", big);
            TMOJFile entry;
            entry.Path = work / "in";
            entry.FileName = "in";
            TConvSettings used = settings;
            used.WayToOverwrite = c.into == Into::CopyBack ? 1 : 0;
            used.OutputToFile = c.into == Into::OutputFile;
            TMOJFile output;
            output.Path = work / "out";
            output.Conversion = kNoOutputCode;
            if (c.into == Into::OutputFile) {
                WriteFile(work / "out", kEucLine); // what an earlier input wrote
                output.State = fsConverted;
            }
            engine.UseSettings(used);
            std::string message;
            {
                const char* const path = c.op == Op::Read ? "/in" : c.into == Into::OutputFile ? "/out" : "";
                ScopedFaults faults({{c.op, EIO, path, skip}});
                try {
                    RunConvertJob(engine, entry, c.into == Into::OutputFile ? &output : nullptr);
                } catch (const Exception& e) {
                    message = e.Message();
                }
            }
            // The unnamed temporary file is known by its directory.
            const std::string where = c.op == Op::Read            ? work / "in"
                                      : c.into == Into::OutputFile ? work / "out"
                                                                   : work.Path();
            EXPECT_EQ(message, where + ": " + std::strerror(EIO));
            EXPECT_EQ(entry.State, fsAborted);
            EXPECT_TRUE(ReadFile(work / "in") == big);
            if (c.into == Into::OutputFile) {
                EXPECT_EQ(ReadFile(work / "out"), kEucLine);
                EXPECT_EQ(ListDir(work.Path()), "in out");
            } else {
                EXPECT_EQ(ListDir(work.Path()), "in");
            }
        }
    }
}

// A ^Z at the edge of a staged piece: the job looks at the file's last byte once every staged
// byte is in the file. Into the output file the pieces end on the file's page boundaries, so
// the earlier text moves the edge.
TEST_F(FileJobTest, TrailingCtrlZAtTheEdgeOfAStagedPiece)
{
    constexpr size_t kStage = TConvEngine::kStageSize;
    const std::string earlier = "earlier";
    struct Case {
        const char* name;
        bool outputFile;
        size_t size; // of the input, and of its converted text
        const char* tail;
        const char* kept;
    };
    const Case cases[] = {
        {"last byte of the first piece, nothing after it", false, kStage, "1A", ""},
        {"alone after the first piece", false, kStage + 1, "1A", ""},
        {"two, across the edge", false, kStage + 1, "1A 1A", "1A"},
        {"before the edge, not last", false, kStage + 1, "1A 41", "1A 41"},
        {"last byte of a piece of the output file", true, kStage - 7, "1A", ""},
    };
    settings.RemoveCtrlZ = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tail = Hex(c.tail);
        const size_t lines = (c.size - tail.size()) / kSjisLine.size();
        const std::string pad(c.size - tail.size() - lines * kSjisLine.size(), 'a');
        WriteFile(dir / "in", Repeat(kSjisLine, lines) + pad + tail);
        const std::string expected = Repeat(kEucLine, lines) + pad + Hex(c.kept);
        TMOJFile entry = Entry("in");
        settings.OutputToFile = c.outputFile;
        if (!c.outputFile) {
            ASSERT_EQ(Run(entry), "");
            EXPECT_TRUE(ReadFile(dir / "in") == expected);
            continue;
        }
        ASSERT_EQ(earlier.size(), 7u);
        WriteFile(dir / "out", earlier);
        TMOJFile output = OutputEntry("out");
        output.State = fsConverted;
        ASSERT_EQ(Run(entry, &output), "");
        EXPECT_TRUE(ReadFile(dir / "out") == earlier + expected);
    }
}

// A second input fails on its way into the output file: the file goes back to what the first
// one wrote, and a retry appends one whole copy.
TEST_F(FileJobTest, FailureIntoTheOutputFileCutsItBackToWhatEarlierInputsWrote)
{
    struct Case {
        const char* name;
        FaultRule rule;
        std::string message;
    };
    const Case cases[] = {
        // b seems to end early while it is read, as if it had shrunk.
        {"size mismatch", {Op::Read, moj::fs::kEndOfFile, "/b", 0, 40000},
         "読み込んだサイズとファイルのサイズが一致しません"},
        {"disk full", {Op::Write, ENOSPC, "/out", 0, 40000}, dir / "out" + ": " + std::strerror(ENOSPC)},
        // A write-back error shows when the output is flushed to disk, before b counts as done.
        {"write-back", {Op::Sync, EIO, "/out"}, dir / "out" + ": " + std::strerror(EIO)},
    };
    UseOutputFile();
    WriteFile(dir / "a", kSjisLine);
    WriteFile(dir / "b", kSjisText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMOJFile output = OutputEntry("out");
        TMOJFile a = Entry("a");
        ASSERT_EQ(Run(a, &output), "");
        TMOJFile b = Entry("b");
        {
            ScopedFaults faults({c.rule});
            EXPECT_EQ(Run(b, &output), c.message);
        }
        EXPECT_EQ(b.State, fsAborted);
        EXPECT_EQ(ReadFile(dir / "out"), kEucLine);
        EXPECT_EQ(ReadFile(dir / "b"), kSjisText);
        TMOJFile retry = Entry("b");
        EXPECT_EQ(Run(retry, &output), "");
        EXPECT_EQ(ReadFile(dir / "out"), kEucLine + kEucText);
    }
}

// A path the system cannot take is an error with the system's words, not a missing file.
TEST_F(FileJobTest, OverlongPathIsAnErrorNotAMissingFile)
{
    TMOJFile entry = Entry(std::string(NAME_MAX + 1, 'x'));
    EXPECT_EQ(Run(entry), entry.Path + ": " + std::strerror(ENAMETOOLONG));
    EXPECT_EQ(entry.State, fsAborted);
    TMOJFile missing = Entry("missing");
    EXPECT_EQ(Run(missing), "");
    EXPECT_EQ(missing.Reason, srNotFound);
}

// A job killed while it converts leaves no temporary file: the text is written into a file
// without a name, which goes with the process. Whenever the kill comes, the input is either
// the old text or the new one, whole, and no part of a text is left.
TEST_F(FileJobTest, KilledJobLeavesNoTemporaryFile)
{
    const std::string path = dir / "in";
    const std::string big = Repeat(kSjisText, 60); // some 5 MB: the kill comes half-way
    const std::string converted = Repeat(kEucText, 60);
    for (const int delayMs : {2, 5, 10}) {
        SCOPED_TRACE(delayMs);
        WriteFile(path, big);
        const pid_t child = ::fork();
        if (child == 0) {
            TConvEngine job;
            job.AllocBuffers();
            job.UseSettings(settings);
            for (;;) { // until killed
                TMOJFile entry = Entry("in");
                try {
                    RunConvertJob(job, entry, nullptr);
                } catch (...) {
                }
            }
        }
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = ReadFile(path);
        EXPECT_TRUE(now == big || now == converted) << "a partial input of " << now.size() << " bytes";
        // Between the naming of the complete text and the rename there is one step; a kill
        // that lands there leaves that complete copy, never a part of one.
        const std::string names = ListDir(dir.Path());
        if (names != "in") {
            ASSERT_EQ(names.rfind("in ~MJ", 0), 0u) << names;
            EXPECT_TRUE(ReadFile(dir / names.substr(3)) == converted) << "a partial temporary file";
            ::unlink((dir / names.substr(3)).c_str());
        }
    }
}

// The input is whole, so its converted copy is not kept.
TEST_F(FileJobTest, FailedRenameKeepsTheInputAndLeavesNoTemporaryFile)
{
    WriteFile(dir / "in", kSjisText);
    TMOJFile entry = Entry("in");
    {
        ScopedFaults faults({{Op::Rename, EIO, "/in"}});
        EXPECT_EQ(Run(entry), dir / "in" + ": " + std::strerror(EIO));
    }
    EXPECT_EQ(entry.State, fsAborted);
    EXPECT_EQ(ReadFile(dir / "in"), kSjisText);
    EXPECT_EQ(ListDir(dir.Path()), "in");
}

// A copy-back that fails before the input is touched leaves the input whole and nothing else;
// one that fails after keeps the complete copy beside the input, and the note naming both.
TEST_F(FileJobTest, CopyBackFailuresKeepTheCompleteCopyOnlyWhenTheInputWasTouched)
{
    struct Case {
        const char* name;
        FaultRule rule;
        const char* message;   // empty: the I/O error of the input
        bool inputUntouched;
    };
    const Case cases[] = {
        // No room for the new contents: found before the input is touched.
        {"no space", {Op::Reserve, ENOSPC, "/in"}, "", true},
        {"input cannot be opened again", {Op::Open, EIO, "/in", 1}, "", true},
        {"write", {Op::Write, EIO, "/in", 0, 20000}, "", false},
        // The temporary file seems shorter than it is.
        {"short copy", {Op::Read, moj::fs::kEndOfFile, "/~MJ", 0, 32768}, "テンポラリファイルのコピーに失敗しました", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        TempDir temp;
        UseCopyMethod(temp.Path());
        WriteFile(work / "in", kSjisText);
        TMOJFile entry;
        entry.Path = work / "in";
        entry.FileName = "in";
        std::string message;
        {
            ScopedFaults faults({c.rule});
            message = Run(entry);
        }
        if (*c.message != '\0')
            EXPECT_EQ(message, c.message);
        else
            EXPECT_EQ(message, work / "in" + ": " + std::strerror(c.rule.error));
        EXPECT_EQ(entry.State, fsAborted);
        EXPECT_EQ(ListDir(temp.Path()), "");
        const std::vector<moj::fs::InterruptedRewrite> left = moj::fs::FindInterruptedRewrites(StateDir());
        if (c.inputUntouched) {
            EXPECT_EQ(ReadFile(work / "in"), kSjisText);
            EXPECT_EQ(ListDir(work.Path()), "in");
            EXPECT_TRUE(left.empty());
            continue;
        }
        const std::string names = ListDir(work.Path());
        ASSERT_EQ(names.rfind("in ~MJ", 0), 0u) << names;
        EXPECT_EQ(ReadFile(work / names.substr(3)), kEucText);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].Input, work / "in");
        EXPECT_EQ(left[0].Copy, work / names.substr(3));
        ::unlink(left[0].Copy.c_str());
        (void)moj::fs::FindInterruptedRewrites(StateDir()); // takes the note away
    }
}

TEST_F(FileJobTest, FailedDeleteOfTheTemporaryFileIsReportedAfterTheCopy)
{
    TempDir temp;
    UseCopyMethod(temp.Path());
    WriteFile(dir / "in", kSjisText);
    TMOJFile entry = Entry("in");
    {
        ScopedFaults faults({{Op::Delete, EIO, "/~MJ"}});
        EXPECT_NE(Run(entry), "");
    }
    EXPECT_EQ(entry.State, fsAborted);
    EXPECT_EQ(ReadFile(dir / "in"), kEucText);
    EXPECT_NE(ListDir(dir.Path()), "in");
    // The input is whole and new: no note tells of an interrupted rewrite.
    EXPECT_TRUE(moj::fs::FindInterruptedRewrites(StateDir()).empty());
}

} // namespace
