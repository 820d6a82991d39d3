#pragma once

// The program from start to end: the start-up order, the start-up step with the run it may
// start, and the shutdown. Until the main window is built, every start goes through the
// console form of the window, as a start without a display does.

#include <string>
#include <vector>

// The exit status: 1 when an error box was shown or an entry was aborted, else 0.
int RunMoj(const std::vector<std::string>& arguments);

// --help and --version, for the shell.
std::string UsageText();
std::string VersionText();
