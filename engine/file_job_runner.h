#pragma once

// The file job's steps for one entry, in the order a caller runs them, for callers that
// have nothing to show between the steps (the benchmark driver, the job's tests).

#include "engine/conv_engine.h"

// Converts entry (into output in output-to-file mode, else in place). The entry ends
// fsConverted or fsSkipped; an exception marks it fsAborted and goes on to the caller.
// Returns true when the output entry changed and would need a repaint.
bool RunFileJob(TConvEngine& engine, TMOJFile& entry, TMOJFile* output);
