#pragma once

// The program from start to end: the start-up order, the start-up step with the run it may
// start, and the shutdown. With a display (or a Qt platform chosen in QT_QPA_PLATFORM) the
// main window runs the event loop; without one the console form of the window does the same
// steps and the program ends after the start-up step.

#include <string>
#include <vector>

// The exit status without a display: 1 when an error box was shown or an entry was aborted,
// else 0. With one: 0 when the window closed.
int RunMoj(const std::vector<std::string>& arguments);

// --help and --version, for the shell.
std::string UsageText();
std::string VersionText();
