/*
 * Turns the caller's settings record into the job's own copy, casting raw numbers to the engine's
 * enumerations and replacing an unusable mapping with a default.
 */
#include "engine/job_settings.h"

#include "platform/sys/system.h"

TJobSettings JobSettingsOf(const TConvSettings& settings)
{
    TJobSettings job;
    job.InputKanjiCode = settings.InputKanjiCode;
    job.OutputKanjiCode = static_cast<TOutputCode>(settings.OutputKanjiCode);
    job.OutputNewlineCode = static_cast<TNewlineCode>(settings.OutputNewlineCode);
    job.ForceNewlineConv = settings.ForceNewlineConv;
    job.OutputToFile = settings.OutputToFile;
    job.SevenBitMode = settings.SevenBitMode;
    job.RemoveCtrlZ = settings.RemoveCtrlZ;
    job.PreserveTimestamp = settings.PreserveTimestamp;
    job.WayToOverwrite = settings.WayToOverwrite;
    job.TempDir = settings.TempDir;
    job.RecordDir = moj::sys::StateDirectory();
    // The cast needs no range check: a number without a case of its own leaves the switch and gets
    // the final return, ESC $ B with ESC ( J.
    job.Shifts = JisShiftsOf(static_cast<TEscapeSequence>(settings.EscapeSequence));
    job.UnicodeMapping = settings.UnicodeMapping <= 2 ? settings.UnicodeMapping : 0;
    job.ReplaceUnconvertible = settings.UnconvertibleChars == 1;
    job.WriteUtf8Bom = settings.WriteUtf8Bom;
    return job;
}
