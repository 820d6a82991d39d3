#pragma once

// The windowed program, `moj-window`: a program of its own, so that a start without a display
// never loads Qt. It lies in lib/moj/ beside the bin/ that holds `moj`, in the build tree as in
// an install.

#include <string>
#include <vector>

// Where the windowed program of the `moj` at programPath lies.
std::string WindowProgramPath(const std::string& programPath);

// Replaces this process with the windowed program, given the same arguments and, as its
// argv[0], programPath: the settings file and the help document are the ones beside `moj`.
// Returns only when that fails, with errno set.
void ExecWindowProgram(const std::string& programPath, const std::vector<std::string>& arguments);
