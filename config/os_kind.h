#pragma once

#include "config/settings.h"

#include <cstdint>

// The automatic tool-bar style for a kind of system: raised (1) or flat (2).
uint8_t DefaultGuiStyle(TOsKind kind);

// The kind of system from its version word and flags (this host reports version 3.10 in
// enhanced mode: osWin31).
TOsKind DetectOsKind();
