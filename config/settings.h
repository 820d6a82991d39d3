#pragma once

// The one process-wide settings record. The settings file and the command line fill it; the
// layers below are handed it, or values made from it, by their callers.

#include "vocabulary/settings.h"

extern TConvSettings Settings;
