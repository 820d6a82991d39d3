#pragma once

// The program from start to end. `moj` itself holds no Qt: with a display (or a Qt platform
// chosen in QT_QPA_PLATFORM) it becomes the windowed program installed beside it, which runs
// the main window's event loop; without one the console form of the window does the same
// steps and the program ends after the start-up step.

#include "vocabulary/mojfile.h"

#include <string>
#include <vector>

// The exit status without a display: 1 when an error or warning box was shown, a file
// argument matched nothing, or a file could not be handled (not found, no access, not
// writable, not a file, an error, a stop), else 0. With one the windowed program's.
int RunMoj(const std::vector<std::string>& arguments);

// A file the start could not handle: not there, no access, not writable, not a file, its code
// not told (UTF-8 and EUC alike among them) or not writable in the output code, an error or a
// stop. A file that needed nothing
// (already in the code, no kanji, binary, UTF-16, empty) was handled; one left waiting was
// never asked for.
bool EntryNotHandled(const TMOJFile& entry);

// The first steps of every start, with or without a window. False when the user chose to
// end the program at the box saying the system is not supported.
bool CheckOsSupport();
// Tells of each rewrite in place that a kill or a power loss cut off, in one box.
void ShowInterruptedRewrites();

// --help and --version, for the shell.
std::string UsageText();
std::string VersionText();
