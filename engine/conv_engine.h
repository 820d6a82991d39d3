#pragma once

// The conversion engine's one context: three 32 KB buffers and the output's staging buffer,
// allocated once, the stream positions over them, the settings of the run, and the per-file
// values that the converters, the output stage and the file job share. Not re-entrant: one
// job runs at a time.

#include "engine/job_settings.h"
#include "platform/fs/file_system.h"
#include "platform/fs/rewrite_record.h"
#include "vocabulary/codes.h"
#include "vocabulary/mojfile.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace moj::sys {
class ScopedSignalHold;
}

class TConvEngine {
public:
    static constexpr size_t kBufferSize = kFirstBlockSize;
    // The most bytes ToCRLF may take: its output, at most double, fits NewlineBuf.
    static constexpr size_t kCrlfChunk = 16384;
    // The output file is written from a staging buffer, in pieces that end on a page boundary
    // of the file (all but the last): small or unaligned writes cost the page cache dearly.
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kStageSize = 512 * 1024; // staged bytes that start a write

    TConvEngine() = default;
    TConvEngine(const TConvEngine&) = delete;
    TConvEngine& operator=(const TConvEngine&) = delete;

    void AllocBuffers();
    void FreeBuffers();

    // Takes the values the jobs of a run read from the caller's record (the JIS escape set
    // among them). Called before a run; the record may change between runs, not during one.
    void UseSettings(const TConvSettings& settings);
    TJobSettings Job;

    // Input blocks. Returns true at the end of the input.
    bool ReadNextBlock();

    // Output stage. StageOutput converts ConvBuf into the staging buffer and writes the
    // staged whole pages once kStageSize bytes are staged; FlushOutput also writes the rest,
    // so that afterwards the file holds every byte. StartOutputAt drops anything staged and
    // says where in OutFile (its current position) the next byte goes.
    void StartOutputAt(uint64_t offset);
    void StageOutput();
    void FlushOutput();
    size_t ToCRLF(const uint8_t* chunk, size_t count);
    size_t ToSingleNewline(const uint8_t* chunk, size_t count, uint8_t newline);

    // Runs the converter for DetectedCode and the wanted output code over the whole input.
    void ConvertStream();

    // The steps of one file job, in the order the caller runs them.
    void CheckFile();
    void OpenInput();
    void ConvertFile();
    void CloseInputIfOpen();
    void RecordOutcome();
    bool UpdateOutputEntry();

    // Parts of ConvertFile.
    void RemoveTrailingCtrlZ();
    // Rewrites the input in place from the complete converted copy `temp` (open, named).
    void CopyBack(moj::fs::File& temp);

    // Slow paths of the byte stream (byte_stream.h): kept out of line so that the stream's
    // positions can live in registers.
    struct ReadWindow {
        const uint8_t* Pos;
        const uint8_t* End;
    };
    ReadWindow RefillInput();
    uint8_t* FlushFullBuffer(uint8_t* writePos);

    // Buffers, null until AllocBuffers; they live in BufferArena.
    uint8_t* InBuf = nullptr;
    uint8_t* ConvBuf = nullptr;
    uint8_t* NewlineBuf = nullptr;
    // Staging: StageBuf (page-aligned) stands for the file from offset StageBase (a whole
    // number of pages) on; the bytes from StageStart to StagePos are not written yet.
    uint8_t* StageBuf = nullptr;
    uint8_t* StageStart = nullptr;
    uint8_t* StagePos = nullptr;
    uint64_t StageBase = 0;

    const uint8_t* ReadPos = nullptr;
    const uint8_t* ReadEnd = nullptr;
    uint8_t* WritePos = nullptr;
    uint8_t* WriteEnd = nullptr;

    moj::fs::File InFile;
    moj::fs::File OutFile;

    TMOJFile* CurrentEntry = nullptr; // not owned
    TMOJFile* OutputEntry = nullptr;  // not owned; null unless output goes to one file
    bool ViewerMode = false;
    std::string TempFileName;

    size_t BytesRead = 0;
    uint64_t TotalRead = 0;
    uint64_t SavedSize = 0;
    timespec SavedTime{};
    TNewlineCode NewlineMode = nlNone;
    TKanjiCode DetectedCode = kcAscii;
    bool PendingCR = false;
    bool InputOpen = false;
    // Set by a converter that met a character the output code cannot hold (a Shift-JIS
    // user-defined character); the converter stops there and the job skips the file.
    bool Unconvertible = false;

    // Host-side state of the job. InputPath is the entry's Path with symbolic links resolved,
    // so the file a link points to is converted and the link stays a link.
    std::string InputPath;
    moj::fs::FileInfo InputInfo;
    uint64_t OutputStartSize = 0; // output-to-file mode: the output's length before this input

private:
    std::unique_ptr<uint8_t[]> BufferArena;
    // Where the temporary file of this job lies: beside the input, in the state directory
    // where the input's directory takes no new file, in TempDir for the viewer's copy.
    std::string CopyDir;
    // The input keeps its inode (and so its owner): the converted text is copied back.
    bool KeepsInode = false;
    moj::fs::RewriteRecord Record; // held while the input may be half rewritten
    const moj::sys::ScopedSignalHold* Signals = nullptr; // while a job holds the end signals

    void WriteStaged(uint8_t* end, bool startWriteBack);
    void OpenOutputFile();
    void CreateTempFile();
    void NameTempFile();
    void ReplaceInput();
    void CloseInput();
    void DiscardOutput(); // after a failure: delete the temporary file or cut the output back
    int OpenTempIn(const std::string& dir);
    void RecordRewrite();
    void ThrowIfSignalled() const;
    bool WritingToOutputFile() const;
    bool ReplacesByRename() const;
};
