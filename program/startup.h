#pragma once

// The program from start to end: the start-up order, the start-up step with the run it may
// start, and the shutdown. With a display (or a Qt platform chosen in QT_QPA_PLATFORM) the
// main window runs the event loop; without one the console form of the window does the same
// steps and the program ends after the start-up step.

#include "config/show_command.h"

#include <string>
#include <vector>

class TMOJWClass;

// The exit status without a display: 1 when an error or warning box was shown, a file
// argument matched nothing, or a file could not be handled (not found, no access, not
// writable, not a file, an error, a stop), else 0. With one: 0 when the window closed.
int RunMoj(const std::vector<std::string>& arguments);

// The window state the show command asks for: minimised for 2, 6 and 7, maximised for 3; any
// other command leaves the state the settings file gave (normal, or maximised by State=1).
void ApplyStartupShowCommand(TMOJWClass& window, int showCommand);

// --help and --version, for the shell.
std::string UsageText();
std::string VersionText();
