#pragma once

// The windowed program: the Qt application, the hand-off to a running instance, then the main
// window's event loop until the window closes. `moj` starts it when a window is wanted.

#include "config/show_command.h"

#include <string>
#include <vector>

class TMOJWClass;

// The start-up order with a display (or a Qt platform chosen); 0 when the window closed.
int RunWindowed(const std::vector<std::string>& arguments);

// The window state the show command asks for: minimised for 2, 6 and 7, maximised for 3; any
// other command leaves the state the settings file gave (normal, or maximised by State=1).
void ApplyStartupShowCommand(TMOJWClass& window, int showCommand);
