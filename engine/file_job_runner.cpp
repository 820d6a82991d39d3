/*
 * Runs the engine's steps on one entry with entry.State as the signal between them: opening,
 * converting and recording go ahead only while it reads fsConverting.
 */
#include "engine/file_job_runner.h"


bool RunFileJob(TConvEngine& engine, TMOJFile& entry, TMOJFile* output)
{
    engine.CurrentEntry = &entry;
    engine.OutputEntry = engine.Job.OutputToFile ? output : nullptr;
    entry.Icon = UnknownFileImage;
    bool outputChanged = false;
    try {
        engine.CheckFile();
        if (entry.State == fsConverting)
            engine.OpenInput();
        if (entry.State == fsConverting) {
            try {
                engine.ConvertFile();
            } catch (...) {
                // The rethrow bypasses the close after this block, so the input is closed here
                // first.
                engine.CloseInputIfOpen();
                throw;
            }
            engine.CloseInputIfOpen();
            if (entry.State == fsConverting) {
                engine.RecordOutcome();
                if (engine.OutputEntry)
                    outputChanged = engine.UpdateOutputEntry();
            }
        }
    } catch (...) {
        entry.State = fsAborted;
        throw;
    }
    // Any other state a step has set, such as fsSkipped, is kept.
    if (entry.State == fsConverting)
        entry.State = fsConverted;
    return outputChanged;
}
