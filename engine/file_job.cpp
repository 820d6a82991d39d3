// The per-file job: check, open exclusively, convert into a temporary file or the output
// file, verify that the whole input was read, and only then replace the input.

#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "engine/flush_queue.h"
#include "engine/text_helpers.h"
#include "platform/sys/signal_hold.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

using moj::fs::File;
using moj::fs::FileInfo;
using moj::fs::FileKind;
using moj::fs::OpenMode;

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

void Skip(TMOJFile& entry, TSkipReason reason)
{
    entry.State = fsSkipped;
    entry.Reason = reason;
}

void Skip(TMOJFile& entry, TSkipReason reason, TFileImage icon)
{
    Skip(entry, reason);
    entry.Icon = icon;
}

} // namespace

void ThrowInOutError(int error, const std::string& path)
{
    throw EInOutError(error, path);
}

void ThrowInOutError(int error, const File& file)
{
    throw EInOutError(error, file.Path());
}

TJobResult TConvEngine::RunJob(TMOJFile& entry, TMOJFile* output, TJobKind kind, TJobHook converting)
{
    TJobResult result;
    CurrentEntry = &entry;
    JobParked = false;
    if (kind == TJobKind::Convert) {
        OutputEntry = Job.OutputToFile ? output : nullptr;
        entry.Icon = UnknownFileImage;
        RunSteps(converting, true, result);
        result.Parked = JobParked;
        result.Converted = entry.State == fsConverting && !JobParked;
        return result;
    }

    // The viewer's copy is written as into an output file, but into a temporary file in TempDir,
    // so the input stays as it is. The entry's row keeps its state; a waiting entry learns the
    // picture of its code.
    struct Restore {
        TConvEngine& engine;
        TMOJFile& entry;
        bool outputToFile = engine.Job.OutputToFile;
        uint8_t wayToOverwrite = engine.Job.WayToOverwrite;
        TFileState state = entry.State;
        TSkipReason reason = entry.Reason;
        uint8_t conversion = entry.Conversion;
        ~Restore()
        {
            engine.Job.OutputToFile = outputToFile;
            engine.Job.WayToOverwrite = wayToOverwrite;
            entry.State = state;
            entry.Reason = reason;
            entry.Conversion = conversion;
            engine.ViewerMode = false;
        }
    } const restore{*this, entry};
    OutputEntry = nullptr;
    ViewerMode = true;
    Job.OutputToFile = true;
    Job.WayToOverwrite = 1;
    TempFileName.clear();
    RunSteps(converting, restore.state == fsWaiting, result);
    result.ViewerCopy = TempFileName;
    return result;
}

void TConvEngine::RunSteps(TJobHook converting, bool recordOutcome, TJobResult& result)
{
    TMOJFile& entry = *CurrentEntry;
    CheckFile();
    if (entry.State == fsConverting)
        OpenInput();
    if (entry.State != fsConverting)
        return;
    try {
        converting();
        ConvertFile();
    } catch (...) {
        CloseInputIfOpen();
        throw;
    }
    CloseInputIfOpen();
    if (entry.State == fsConverting && recordOutcome && !JobParked) {
        RecordOutcome();
        if (OutputEntry != nullptr)
            result.OutputChanged = UpdateOutputEntry();
    }
}

bool TConvEngine::WritingToOutputFile() const
{
    return Job.OutputToFile && !ViewerMode;
}

bool TConvEngine::OutputIsNew() const
{
    return !WritingToOutputFile() || OutputStartSize == 0;
}

// A file with several names is copied back, so that every name of it sees the new text; so is
// one whose owner the new file could not take.
bool TConvEngine::ReplacesByRename() const
{
    return Job.WayToOverwrite == 0 && InputInfo.Links <= 1 && !KeepsInode;
}

void TConvEngine::ThrowIfSignalled() const
{
    if (Signals != nullptr && Signals->Pending() != 0)
        throw EJobInterrupted(moj_msg::kInterrupted);
}

void TConvEngine::CheckFile()
{
    TMOJFile& entry = *CurrentEntry;
    FileInfo info;
    char resolved[PATH_MAX];
    const int error = moj::fs::Stat(entry.Path.c_str(), info);
    if (error != 0 || ::realpath(entry.Path.c_str(), resolved) == nullptr) {
        // A name the system cannot take is no missing file: the user is told what it says.
        if (const int why = error != 0 ? error : errno; why == ENAMETOOLONG)
            ThrowInOutError(why, entry.Path);
        Skip(entry, srNotFound, IsntFileImage);
        return;
    }
    SavedSize = info.Size;
    SavedTime = info.ModTime;
    InputInfo = info;
    InputPath.assign(resolved);

    if (info.Kind == FileKind::Other)
        Skip(entry, srVolumeLabel, IsntFileImage); // FIFOs, sockets and devices are never opened
    else if (info.Kind == FileKind::Directory)
        Skip(entry, srDirectory, DirImage);
    else if (!info.Writable && !Job.OutputToFile)
        Skip(entry, srReadOnly);
    else if (info.Size == 0)
        Skip(entry, srEmpty);
    else {
        entry.State = fsConverting;
        entry.Reason = srNone;
    }
}

void TConvEngine::OpenInput()
{
    TotalRead = 0;
    const int error = InFile.Open(InputPath.c_str(), OpenMode::ReadExclusive);
    if (error == 0) {
        InputOpen = true;
        return;
    }
    if (moj::fs::DosErrorCode(error) == moj::fs::kAccessDenied) {
        Skip(*CurrentEntry, srAccessDenied);
        return;
    }
    ThrowInOutError(error, InputPath);
}

void TConvEngine::ConvertFile()
{
    // A signal to end the program waits for the job: until the input is touched the job stops
    // at the next block and undoes what it wrote; a rewrite of the input runs to its end.
    moj::sys::ScopedSignalHold hold;
    Signals = &hold;
    struct Unhook {
        TConvEngine& engine;
        ~Unhook() { engine.Signals = nullptr; }
    } const unhook{*this};
    KeepsInode = false;

    if (ReadNextBlock()) {
        Skip(*CurrentEntry, srEmpty);
        return;
    }
    const TClassification decision = ClassifyFile(InBuf, BytesRead, Job);
    DetectedCode = decision.DetectedCode;
    NewlineMode = decision.NewlineMode;
    if (!decision.Converts()) {
        Skip(*CurrentEntry, decision.Reason);
        if (decision.Icon)
            CurrentEntry->Icon = *decision.Icon;
        return;
    }

    if (WritingToOutputFile())
        OpenOutputFile();
    else
        CreateTempFile();

    PendingCR = false;
    AtInputStart = true;
    BeginsNewText = OutputIsNew();
    StopReason = srNone;
    Replaced = 0;
    WritePos = ConvBuf;
    StartOutputAt(WritingToOutputFile() ? OutputStartSize : 0);
    try {
        // However the conversion ends, no read or write is still in flight when the files are
        // handled.
        struct EndTransfers {
            TConvEngine& engine;
            ~EndTransfers()
            {
                engine.StopReading();
                (void)engine.Writer.Drain();
            }
        } const endTransfers{*this};
        ConvertStream();
        StopReading(); // before the input is parked
        if (StopReason != srNone) {
            DiscardOutput();
            Skip(*CurrentEntry, StopReason, ImageOfKanjiCode(DetectedCode));
            return;
        }
        FlushOutput();
        if (Job.RemoveCtrlZ)
            RemoveTrailingCtrlZ();
        if (TotalRead != SavedSize) {
            DiscardOutput();
            throw EMOJError(moj_msg::kSizeMismatch);
        }
        if (Parking != nullptr && !ViewerMode && !Job.OutputToFile) {
            // Nothing of the input is touched yet: the flush and all after it come later.
            Park();
            return;
        }
        // On disk before it takes the input's place, or before the row says the input is in
        // the output file: a write-back error shows here, not later in a file nobody can read.
        if (!ViewerMode)
            Check(OutFile.Sync(), OutFile);
        if (ViewerMode)
            NameTempFile();
        // The last moment at which this input can still be taken back out of the output file.
        ThrowIfSignalled();
        if (WritingToOutputFile() || ViewerMode)
            Check(OutFile.Close(), OutFile);
    } catch (const EMOJError&) {
        throw;
    } catch (...) {
        // Nothing of a failed conversion stays: the temporary file goes, and the output file
        // goes back to where this input began, so a retry does not append a second, partial copy.
        DiscardOutput();
        throw;
    }

    if (Job.OutputToFile) {
        CloseInput();
        return;
    }
    ReplaceWithCopy();
}

// The copy is complete and on disk; the input is still held and whole.
void TConvEngine::ReplaceWithCopy()
{
    // Another program waits to write to the input: it is let in when the input is let go, and
    // would write to the file the rename takes away. So the input stays as it is, for it.
    if (InFile.LeaseBrokenByWriter()) {
        CloseInput();
        DiscardOutput();
        Skip(*CurrentEntry, srAccessDenied);
        return;
    }
    try {
        ReplaceInput();
    } catch (...) {
        // A note still held names a copy that is all that is whole of the input: it stays on
        // disk, and is let go, so that any later start tells of it.
        Record = moj::fs::RewriteRecord();
        throw;
    }

    if (Job.PreserveTimestamp) {
        // A time stamp that cannot be restored is not worth failing a converted file for.
        File file;
        if (file.Open(InputPath.c_str(), OpenMode::ReadExclusive) == 0 && file.SetModTime(SavedTime) == 0)
            (void)file.Close();
    }
}

void TConvEngine::Park()
{
    TParkedJob& job = Parking->Back();
    job.Entry = CurrentEntry;
    job.Copy = std::move(OutFile);
    job.Input = std::move(InFile);
    InputOpen = false;
    job.InputPath.assign(InputPath);
    job.TempFileName.assign(TempFileName);
    TempFileName.clear();
    job.CopyDir.assign(CopyDir);
    job.InputInfo = InputInfo;
    job.SavedTime = SavedTime;
    job.KeepsInode = KeepsInode;
    job.DetectedCode = DetectedCode;
    JobParked = true;
    Parking->Push();
}

void TConvEngine::Unpark(TParkedJob& job)
{
    CurrentEntry = job.Entry;
    OutputEntry = nullptr;
    ViewerMode = false;
    OutFile = std::move(job.Copy);
    InFile = std::move(job.Input);
    InputOpen = InFile.IsOpen();
    InputPath.assign(job.InputPath);
    TempFileName.assign(job.TempFileName);
    CopyDir.assign(job.CopyDir);
    InputInfo = job.InputInfo;
    SavedTime = job.SavedTime;
    SavedSize = job.InputInfo.Size;
    KeepsInode = job.KeepsInode;
    DetectedCode = job.DetectedCode;
}

void TConvEngine::FinishParked(TParkedJob& job)
{
    Unpark(job);
    try {
        if (job.SyncError != 0) {
            // A write-back error shows here, and the input stays as it is.
            const EInOutError error(job.SyncError, OutFile.Path());
            DiscardOutput();
            throw error;
        }
        ReplaceWithCopy();
    } catch (...) {
        CloseInputIfOpen();
        throw;
    }
    if (CurrentEntry->State == fsConverting)
        RecordOutcome();
}

void TConvEngine::UndoParked(TParkedJob& job)
{
    Unpark(job);
    DiscardOutput();
    InputOpen = false;
    (void)InFile.Close(); // the input was never touched: nothing to report
}

void TConvEngine::OpenOutputFile()
{
    const TMOJFile& output = *OutputEntry;
    const char* path = output.Path.c_str();
    // A link made to the input after the output was chosen: this input cannot go into itself.
    if (const auto identity = moj::fs::IdentityOf(path); identity && identity == moj::fs::IdentityOf(InputPath.c_str()))
        throw EMOJError(output.Path + moj_msg::kCannotOpenSuffix + "\r" + moj_msg::kOutputIsInput);
    FileInfo info;
    const bool append = output.State == fsConverted && moj::fs::Stat(path, info) == 0;
    if (OutFile.Open(path, append ? OpenMode::ReadWriteExclusive : OpenMode::CreateTruncate) == 0) {
        if (OutFile.Seek(0, SEEK_END, OutputStartSize) == 0)
            return;
        OutFile = File();
    }
    throw EMOJError(output.Path + moj_msg::kCannotOpenSuffix);
}

namespace {

// A name nobody can have planted, in the form users know: ~MJ, random letters and digits, .TMP.
std::string TempNameIn(const std::string& dir)
{
    std::string name;
    Check(moj::fs::RandomName(10, name), std::string());
    return dir + "~MJ" + name + ".TMP";
}

bool Refused(int error)
{
    return error == EACCES || error == EPERM;
}

} // namespace

// Opens OutFile as a new file in dir, owner-only: unnamed where the file system allows (a job
// killed before the text is complete then leaves nothing behind; the name comes with
// NameTempFile), else under a new name. Returns 0 or errno.
int TConvEngine::OpenTempIn(const std::string& dir)
{
    TempFileName.assign(dir.empty() ? std::string_view(".") : std::string_view(dir));
    int error = OutFile.Open(TempFileName.c_str(), OpenMode::CreateUnnamed);
    TempFileName.clear();
    if (error == 0 || Refused(error))
        return error;
    for (int attempt = 0; attempt < 16; ++attempt) {
        TempFileName = TempNameIn(dir);
        // CreateNew refuses a name that exists, a planted link among them.
        error = OutFile.Open(TempFileName.c_str(), OpenMode::CreateNew);
        if (error == 0)
            return 0;
        TempFileName.clear();
        if (error != EEXIST)
            break;
    }
    return error;
}

void TConvEngine::CreateTempFile()
{
    // The viewer's copy goes to TempDir. The copy that replaces the input lies on the input's
    // own file system, beside it: the rename needs that, and so does a copy-back, whose copy
    // must survive what may interrupt it (a temporary directory on tmpfs does not).
    CopyDir = ViewerMode ? Job.TempDir : std::string(moj::fs::DirectoryOf(InputPath));
    KeepsInode = !ViewerMode && !ReplacesByRename();
    int error = OpenTempIn(CopyDir);
    if (Refused(error) && !ViewerMode && !Job.RecordDir.empty()) {
        // A writable file in a directory that takes no new file: it can only be copied back,
        // and its copy waits in the user's own state directory, on disk, not on a tmpfs.
        CopyDir = Job.RecordDir;
        KeepsInode = true;
        error = moj::fs::MakeDirectories(CopyDir);
        if (error == 0)
            error = OpenTempIn(CopyDir);
    }
    if (error != 0)
        throw EMOJError(moj_msg::kCannotCreateTemp);
    if (ReplacesByRename() && !ViewerMode) {
        try {
            // It becomes the input. A refusal names the file that refused.
            const File* refused = nullptr;
            if (const int error = moj::fs::CopyFileAttributes(InFile, InputInfo, OutFile, refused))
                Check(error, *refused);
            // Only a privileged user may give a file away: the new one would be this user's,
            // and the input's owner could no longer change its mode. It keeps its inode instead.
            FileInfo made;
            Check(OutFile.Info(made), OutFile);
            KeepsInode = made.Owner != InputInfo.Owner || made.Group != InputInfo.Group;
        } catch (...) {
            DiscardOutput();
            throw;
        }
    }
}

// Gives a complete unnamed temporary file a name; one created with a name keeps it. For a
// copy-back, the note naming the copy is written first, so that the copy is never on disk
// without it.
void TConvEngine::NameTempFile()
{
    if (!TempFileName.empty())
        return;
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        try {
            TempFileName = TempNameIn(CopyDir);
            if (!ViewerMode && !ReplacesByRename())
                RecordRewrite();
            // No look at the name first: the link itself refuses a taken one, links included.
            error = OutFile.LinkAs(TempFileName.c_str());
        } catch (...) {
            TempFileName.clear();
            DiscardOutput();
            throw;
        }
        if (error == 0)
            return;
        // The name is someone else's: it must not be deleted with the output.
        const std::string name = std::move(TempFileName);
        TempFileName.clear();
        if (error != EEXIST) {
            DiscardOutput();
            ThrowInOutError(error, name);
        }
        if (attempt == 15) {
            DiscardOutput();
            throw EMOJError(moj_msg::kCannotCreateTemp);
        }
    }
}

// Writes, or rewrites, the note that names the input and TempFileName, on disk before the
// input is touched: without it a copy-back does not begin. (A rename never leaves half an
// input, and needs none.)
void TConvEngine::RecordRewrite()
{
    Check(Record.Write(Job.RecordDir, InputPath, TempFileName, true), Job.RecordDir);
}

void TConvEngine::DiscardOutput()
{
    (void)Writer.Drain(); // the file is not cut back under a write; the failure that led here is the one reported
    StartOutputAt(0); // what is still staged goes with the rest
    if (WritingToOutputFile()) {
        (void)OutFile.Truncate(OutputStartSize); // nothing better can be done for a file that refuses to shrink
        OutFile = File();
    } else {
        OutFile = File(); // an unnamed file goes with its handle
        if (!TempFileName.empty())
            (void)moj::fs::Delete(TempFileName.c_str()); // the failure that led here is the one reported
        TempFileName.clear();
        Record.Remove(); // the input is whole: nothing to tell
    }
}

void TConvEngine::ReplaceInput()
{
    // The input is still whole: a failure here takes the copy and its note away again.
    try {
        NameTempFile();
        if (ReplacesByRename()) {
            Check(OutFile.Close(), OutFile);
        } else {
            if (!Record.Held())
                RecordRewrite(); // a copy made with a name
            // The copy's name, like its text, is on disk before the input is touched.
            if (const int error = moj::fs::SyncDirectory(CopyDir))
                ThrowInOutError(error, CopyDir.empty() ? std::string(".") : CopyDir);
        }
    } catch (...) {
        DiscardOutput();
        CloseInput();
        throw;
    }
    if (ReplacesByRename()) {
        // One rename over the input, while it is still held: there is never a moment without
        // the file, nor one in which another process may write to the old one. If it fails,
        // the input is still whole, and its converted copy goes.
        if (const int error = moj::fs::Rename(TempFileName.c_str(), InputPath.c_str())) {
            DiscardOutput();
            CloseInput();
            ThrowInOutError(error, InputPath);
        }
        Record.Remove();
        TempFileName.clear();
        if (Parking != nullptr) {
            InputOpen = false;
            Parking->CloseLater(InFile);
        } else
            CloseInput();
    } else {
        CloseInput(); // the copy-back opens it again, with locks and lease of its own
        CopyBack(OutFile);
    }
}

void TConvEngine::CloseInput()
{
    InputOpen = false;
    Check(InFile.Close(), InFile);
}

void TConvEngine::RemoveTrailingCtrlZ()
{
    uint64_t size = 0;
    Check(OutFile.Size(size), OutFile);
    if (size == 0)
        return;
    Check(OutFile.Seek(static_cast<int64_t>(size - 1), SEEK_SET), OutFile);
    uint8_t last = 0;
    size_t got = 0;
    Check(OutFile.Read(&last, 1, got), OutFile);
    if (got == 1 && last == kCtrlZ)
        Check(OutFile.Truncate(size - 1), OutFile);
}

void TConvEngine::CopyBack(File& temp)
{
    uint64_t tempSize = 0;
    File input;
    try {
        // Read through the open handle: the name in a shared directory could be swapped.
        Check(temp.Seek(0, SEEK_SET), temp);
        Check(temp.Size(tempSize), temp);
        Check(input.Open(InputPath.c_str(), OpenMode::ReadWriteExclusive), InputPath);
        // With the space set aside first, a full disk fails here, before the input is touched.
        Check(input.Reserve(tempSize), input);
    } catch (...) {
        input = File();
        DiscardOutput(); // the input is whole: its copy and the note go
        throw;
    }
    // From here on the input may be half rewritten: a failure keeps the copy and its note.
    uint64_t total = 0;
    for (;;) {
        size_t count = 0;
        Check(temp.Read(InBuf, kBufferSize, count), temp);
        if (count == 0)
            break;
        total += count;
        Check(input.Write(InBuf, count), input);
    }
    uint64_t end = 0;
    Check(input.Position(end), input);
    Check(input.Truncate(end), input);
    Check(input.Sync(), input); // the rewritten input is on disk before its only other copy goes
    Check(input.Close(), input);
    Check(temp.Close(), temp);
    if (total != tempSize)
        throw EMOJError(moj_msg::kCopyBackFailed);
    const std::string copy = std::move(TempFileName);
    TempFileName.clear();
    const int error = moj::fs::Delete(copy.c_str());
    Record.Remove(); // the input is whole and new: the note has nothing to tell
    Check(error, copy);
}

void TConvEngine::CloseInputIfOpen()
{
    if (InputOpen)
        CloseInput();
}

void TConvEngine::RecordOutcome()
{
    TMOJFile& entry = *CurrentEntry;
    entry.Conversion = InputConversion(DetectedCode, Job.OutputKanjiCode);
    entry.Replaced = Replaced;
    if (Job.OutputToFile)
        entry.Icon = ImageOfKanjiCode(DetectedCode);
    else if (DetectedCode == kcAscii || DetectedCode == kcUnknown)
        entry.Icon = ImageOfKanjiCode(DetectedCode);
    else
        entry.Icon = ImageOfOutputCode(Job.OutputKanjiCode);
}

bool TConvEngine::UpdateOutputEntry()
{
    TMOJFile& output = *OutputEntry;
    bool changed = false;
    if (output.State != fsConverted) {
        output.State = fsConverted;
        changed = true;
    }
    if (output.Conversion >= kNoOutputCode && IsConvertibleCode(DetectedCode)) {
        output.Icon = ImageOfOutputCode(Job.OutputKanjiCode);
        output.Conversion = Job.OutputKanjiCode;
        changed = true;
    }
    return changed;
}
