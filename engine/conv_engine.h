#pragma once

// The conversion engine's one context: three 32 KB buffers and the output's staging buffer,
// allocated once, the stream positions over them, the settings of the run, and the per-file
// values that the converters, the output stage and the file job share. Not re-entrant: one
// job runs at a time.

#include "engine/conv_stream.h"
#include "engine/input_reader.h"
#include "engine/job_settings.h"
#include "engine/output_writer.h"
#include "engine/piece_runner.h"
#include "platform/fs/file_system.h"
#include "platform/fs/rewrite_record.h"
#include "vocabulary/codes.h"
#include "vocabulary/mojfile.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

struct TParkedJob;
class TFlushQueue;

namespace moj::sys {
class ScopedSignalHold;
}

// What a file job does with its entry: convert it (in place, or into the output file), or make
// the viewer's converted copy in TempDir and leave the entry's state as it found it.
enum class TJobKind : uint8_t { Convert, ViewerCopy };

// A reference to the caller's function, called once per file: after the input is open and
// accepted, before its first byte is read. The one moment at which the caller may show that
// this file is being converted; nothing repaints while the job runs. Holds no copy: the
// function must outlive the job.
class TJobHook {
public:
    TJobHook() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TJobHook>)
    TJobHook(F&& function) // NOLINT: converts like a reference
        : context_(const_cast<void*>(static_cast<const void*>(&function))),
          call_([](void* context) { (*static_cast<std::remove_reference_t<F>*>(context))(); })
    {
    }
    void operator()() const
    {
        if (call_ != nullptr)
            call_(context_);
    }

private:
    void* context_ = nullptr;
    void (*call_)(void*) = nullptr;
};

struct TJobResult {
    // The entry is still fsConverting: it was converted, and the caller marks it fsConverted.
    bool Converted = false;
    // The output entry changed and needs a repaint.
    bool OutputChanged = false;
    // The copy is complete and parked in the flush queue: the entry is still fsConverting, and
    // FinishParked replaces the input (or UndoParked lets it go).
    bool Parked = false;
    // The viewer's copy, empty when none was made; valid until the next job.
    std::string_view ViewerCopy;
};

class TConvEngine final : public TConvStream {
public:
    static constexpr size_t kBufferSize = kFirstBlockSize;
    // The most bytes ToCRLF may take: its output, at most double, fits NewlineBuf.
    static constexpr size_t kCrlfChunk = 16384;
    // The output file is written from a staging buffer, in pieces that end on a page boundary
    // of the file (all but the last): small or unaligned writes cost the page cache dearly.
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kStageSize = 1024 * 1024; // staged bytes that start a write

    TConvEngine() { Settings = &Job; }
    TConvEngine(const TConvEngine&) = delete;
    TConvEngine& operator=(const TConvEngine&) = delete;

    void AllocBuffers();
    void FreeBuffers();

    // Takes the values the jobs of a run read from the caller's record (the JIS escape set
    // among them). Called before a run; the record may change between runs, not during one.
    void UseSettings(const TConvSettings& settings);
    TJobSettings Job;

    // Input blocks. Returns true at the end of the input. Past the first kReadAheadFrom bytes
    // of a file the reader reads ahead: StopReading ends that before the input is handled
    // otherwise.
    static constexpr uint64_t kReadAheadFrom = 512 * 1024;
    bool ReadNextBlock();
    void StopReading() { Reader.Stop(); }

    // Output stage. StageOutput converts ConvBuf into the staging buffer and writes the
    // staged whole pages once kStageSize bytes are staged; FlushOutput also writes the rest,
    // so that afterwards the file holds every byte. StartOutputAt drops anything staged and
    // says where in OutFile (its current position) the next byte goes. The pieces StageOutput
    // writes are written on the writer's threads: WaitForWriter waits until the file has them
    // and their write-back is started, and raises their failure.
    void StartOutputAt(uint64_t offset);
    void StageOutput();
    // Stages bytes that are converted already, newlines and all.
    void StageConverted(const uint8_t* bytes, size_t count);
    void FlushOutput();
    void WaitForWriter();
    size_t ToCRLF(const uint8_t* chunk, size_t count);
    size_t ToSingleNewline(const uint8_t* chunk, size_t count, uint8_t newline);

    // Runs the converter for DetectedCode and the wanted output code over the whole input.
    // An input of PiecesFrom bytes or more (by its size when the job began) in a code without
    // shift states, into another such code, is converted in pieces of PieceLength bytes at
    // most (cut at line ends) on the piece runner's threads, with the same output.
    void ConvertStream();
    static constexpr uint64_t kPiecesFrom = 1024 * 1024;
    uint64_t PiecesFrom = kPiecesFrom;
    size_t PieceLength = TPieceRunner::kPieceSize; // at most kPieceSize
    uint64_t PiecesConverted() const { return Pieces.HandedOverInAll(); }

    // One file job on entry, with output as the output file's entry in output-to-file mode.
    // The engine writes only fsConverting and fsSkipped into the entry: the caller marks it
    // fsConverted when Converted says so (after it has shown the finished file), and fsAborted
    // when a step raises; the exception goes on to the caller. A viewer copy restores the
    // entry's State, Reason and Conversion in every case and keeps the icon it found.
    TJobResult RunJob(TMOJFile& entry, TMOJFile* output, TJobKind kind, TJobHook converting = {});

    // With a queue, a job that converts a file in place stops once its copy is complete,
    // before it is flushed: the copy and the held input are parked in the queue. Only then, in
    // the order they were parked, FinishParked replaces the input (it raises as the job would
    // have: the copy is flushed first, and a failed fsync leaves the input as it is), or
    // UndoParked takes the copy away and lets the input go. Null: every job runs to its end.
    void ParkInto(TFlushQueue* queue) { Parking = queue; }
    void FinishParked(TParkedJob& job);
    void UndoParked(TParkedJob& job);

    // The byte stream's slow paths: the next block of the input file, and the output to the stage.
    ReadWindow RefillInput() override;
    uint8_t* FlushFullBuffer(uint8_t* writePos) override;

    // Buffers, null until AllocBuffers; they live in BufferArena.
    uint8_t* InBuf = nullptr;
    uint8_t* ConvBuf = nullptr;
    uint8_t* NewlineBuf = nullptr;
    // Staging: StageBuf (page-aligned) stands for the file from offset StageBase (a whole
    // number of pages) on; the bytes from StageStart to StagePos are not written yet. It is
    // one of StageBufs; the other may be in the writer's hands.
    uint8_t* StageBufs[2] = {nullptr, nullptr};
    uint8_t* StageBuf = nullptr;
    uint8_t* StageStart = nullptr;
    uint8_t* StagePos = nullptr;
    uint64_t StageBase = 0;

    moj::fs::File InFile;
    moj::fs::File OutFile;

    size_t BytesRead = 0;
    uint64_t TotalRead = 0;
    TNewlineCode NewlineMode = nlNone;
    TKanjiCode DetectedCode = kcAscii;
    bool PendingCR = false;
    // Whether this file's output begins a new text: a file of its own (in place, the viewer's
    // copy), or the first text in an output file that was empty before it.
    bool OutputIsNew() const;

private:
    // The steps of one file job, in the order RunJob runs them.
    void CheckFile();
    void OpenInput();
    void ConvertFile();
    void CloseInputIfOpen();
    void RecordOutcome();
    bool UpdateOutputEntry();
    void RunSteps(TJobHook converting, bool recordOutcome, TJobResult& result);

    // Parts of ConvertFile.
    void RemoveTrailingCtrlZ();
    // Rewrites the input in place from the complete converted copy `temp` (open, named).
    void CopyBack(moj::fs::File& temp);

    TMOJFile* CurrentEntry = nullptr; // not owned
    TMOJFile* OutputEntry = nullptr;  // not owned; null unless output goes to one file
    bool ViewerMode = false;
    std::string TempFileName;
    uint64_t SavedSize = 0;
    timespec SavedTime{};
    bool InputOpen = false;

    // Host-side state of the job. InputPath is the entry's Path with symbolic links resolved,
    // so the file a link points to is converted and the link stays a link.
    std::string InputPath;
    moj::fs::FileInfo InputInfo;
    uint64_t OutputStartSize = 0; // output-to-file mode: the output's length before this input

    std::unique_ptr<uint8_t[]> BufferArena;
    // Where the temporary file of this job lies: beside the input, in the state directory
    // where the input's directory takes no new file, in TempDir for the viewer's copy.
    std::string CopyDir;
    // The input keeps its inode (and so its owner): the converted text is copied back.
    bool KeepsInode = false;
    moj::fs::RewriteRecord Record; // held while the input may be half rewritten
    const moj::sys::ScopedSignalHold* Signals = nullptr; // while a job holds the end signals

    TFlushQueue* Parking = nullptr; // not owned
    bool JobParked = false;
    void Park();
    void Unpark(TParkedJob& job);
    void ReplaceWithCopy();

    TOutputWriter Writer;
    TInputReader Reader;
    TPieceRunner Pieces;
    bool CutsIntoPieces(TConverter convert) const;
    void ConvertInPieces(TConverter convert);
    bool TakeBackPiece();
    bool ReadInto(uint8_t* to, size_t& count, size_t want);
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
