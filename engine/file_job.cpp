// The per-file job: check, open exclusively, convert into a temporary file or the output
// file, verify that the whole input was read, and only then replace the input.

#include "engine/conv_engine.h"
#include "engine/errors.h"
#include "engine/text_helpers.h"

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

bool TConvEngine::WritingToOutputFile() const
{
    return Job.OutputToFile && !ViewerMode;
}

// A file with several names is copied back, so that every name of it sees the new text.
bool TConvEngine::ReplacesByRename() const
{
    return Job.WayToOverwrite == 0 && InputInfo.Links <= 1;
}

// Beside the input, where the rename can replace it; else the temporary directory.
std::string_view TConvEngine::TempDirectory() const
{
    return ReplacesByRename() ? moj::fs::DirectoryOf(InputPath) : std::string_view(Job.TempDir);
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
            throw EInOutError(why, entry.Path);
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
    throw EInOutError(error, InputPath);
}

void TConvEngine::ConvertFile()
{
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
    Unconvertible = false;
    WritePos = ConvBuf;
    try {
        ConvertStream();
        if (Unconvertible) {
            DiscardOutput();
            Skip(*CurrentEntry, srUserDefinedChar, ShiftJISFileImage);
            return;
        }
        FlushOutput();
        if (Job.RemoveCtrlZ)
            RemoveTrailingCtrlZ();
        if (TotalRead != SavedSize) {
            DiscardOutput();
            throw EMOJError(moj_msg::kSizeMismatch);
        }
        // On disk before it takes the input's place, or before the row says the input is in
        // the output file: a write-back error shows here, not later in a file nobody can read.
        if (!ViewerMode)
            OutFile.Sync();
        if (!WritingToOutputFile())
            NameTempFile();
        OutFile.Close();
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
    // Another program waits to write to the input: it is let in when the input is let go, and
    // would write to the file the rename takes away. So the input stays as it is, for it.
    if (InFile.LeaseBrokenByWriter()) {
        CloseInput();
        DiscardOutput();
        Skip(*CurrentEntry, srAccessDenied);
        return;
    }
    ReplaceInput();

    if (Job.PreserveTimestamp) {
        try {
            File file;
            if (file.Open(InputPath.c_str(), OpenMode::ReadExclusive) == 0) {
                file.SetModTime(SavedTime);
                file.Close();
            }
        } catch (const EInOutError&) {
            // A time stamp that cannot be restored is not worth failing a converted file for.
        }
    }
}

void TConvEngine::OpenOutputFile()
{
    const TMOJFile& output = *OutputEntry;
    const char* path = output.Path.c_str();
    FileInfo info;
    const bool append = output.State == fsConverted && moj::fs::Stat(path, info) == 0;
    try {
        if (OutFile.Open(path, append ? OpenMode::ReadWriteExclusive : OpenMode::CreateTruncate) == 0) {
            OutputStartSize = OutFile.Seek(0, SEEK_END);
            return;
        }
    } catch (const EInOutError&) {
        OutFile = File();
    }
    throw EMOJError(output.Path + moj_msg::kCannotOpenSuffix);
}

void TConvEngine::CreateTempFile()
{
    const std::string_view dir = TempDirectory();
    // Unnamed where the file system allows: a job killed before the text is complete leaves
    // nothing behind. The name comes with NameTempFile.
    TempFileName.assign(dir.empty() ? std::string_view(".") : dir);
    const bool unnamed = OutFile.Open(TempFileName.c_str(), OpenMode::CreateUnnamed) == 0;
    TempFileName.clear();
    if (!unnamed) {
        MakeTempName("MJ", dir, TempFileName);
        // CreateNew refuses a name that appeared since it was tested, or a planted link.
        if (OutFile.Open(TempFileName.c_str(), OpenMode::CreateNew) != 0)
            throw EMOJError(moj_msg::kCannotCreateTemp);
    }
    if (ReplacesByRename() && !ViewerMode) {
        try {
            moj::fs::CopyFileAttributes(InFile, InputInfo, OutFile); // it becomes the input
        } catch (...) {
            DiscardOutput();
            throw;
        }
    }
}

// Gives a complete unnamed temporary file its name; one created with a name keeps it.
void TConvEngine::NameTempFile()
{
    if (!TempFileName.empty())
        return;
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        try {
            // No look at the name first: the link itself refuses a taken one, links included.
            FormatTempName("MJ", TempDirectory(), NextTempNumber(), TempFileName);
            error = OutFile.LinkAs(TempFileName.c_str());
        } catch (...) {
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
            throw EInOutError(error, name);
        }
        if (attempt == 15) {
            DiscardOutput();
            throw EMOJError(moj_msg::kCannotCreateTemp);
        }
    }
}

void TConvEngine::DiscardOutput()
{
    if (WritingToOutputFile()) {
        try {
            OutFile.Truncate(OutputStartSize);
        } catch (const EInOutError&) {
            // nothing better can be done for a file that refuses to shrink
        }
        OutFile = File();
    } else {
        OutFile = File(); // an unnamed file goes with its handle
        if (!TempFileName.empty())
            (void)moj::fs::Delete(TempFileName.c_str()); // the failure that led here is the one reported
    }
}

void TConvEngine::ReplaceInput()
{
    if (ReplacesByRename()) {
        // One rename over the input, while it is still held: there is never a moment without
        // the file, nor one in which another process may write to the old one. If it fails,
        // the input is still whole, and its converted copy goes.
        if (const int error = moj::fs::Rename(TempFileName.c_str(), InputPath.c_str())) {
            (void)moj::fs::Delete(TempFileName.c_str());
            CloseInput();
            throw EInOutError(error, InputPath);
        }
        CloseInput();
    } else {
        CloseInput(); // the copy-back opens it again, with locks and lease of its own
        CopyBack(TempFileName);
    }
}

void TConvEngine::CloseInput()
{
    InputOpen = false;
    InFile.Close();
}

void TConvEngine::RemoveTrailingCtrlZ()
{
    const uint64_t size = OutFile.Size();
    if (size == 0)
        return;
    OutFile.Seek(static_cast<int64_t>(size - 1), SEEK_SET);
    uint8_t last = 0;
    if (OutFile.Read(&last, 1) == 1 && last == kCtrlZ)
        OutFile.Truncate(size - 1);
}

void TConvEngine::CopyBack(const std::string& tempName)
{
    File temp;
    if (const int error = temp.Open(tempName.c_str(), OpenMode::ReadExclusive))
        throw EInOutError(error, tempName);
    const uint64_t tempSize = temp.Size();
    uint64_t total = 0;
    {
        File input;
        if (const int error = input.Open(InputPath.c_str(), OpenMode::ReadWriteExclusive))
            throw EInOutError(error, InputPath);
        // With the space set aside first, a full disk fails here, before the input is touched.
        input.Reserve(tempSize);
        for (;;) {
            const size_t count = temp.Read(InBuf, kBufferSize);
            if (count == 0)
                break;
            total += count;
            input.Write(InBuf, count);
        }
        input.Truncate(input.Position());
        input.Sync(); // the rewritten input is on disk before its only other copy goes
        input.Close();
    }
    temp.Close();
    if (total != tempSize)
        throw EMOJError(moj_msg::kCopyBackFailed);
    if (const int error = moj::fs::Delete(tempName.c_str()))
        throw EInOutError(error, tempName);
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
