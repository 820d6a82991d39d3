#pragma once

// Whether the display a start was given can be reached, before Qt is asked to open it: Qt
// aborts the program when it cannot.

#include <string>

// The X display named by DISPLAY accepts a connection (through the X client library, loaded
// only for this question, so that the program does not depend on it).
bool XDisplayOpens();

// The Wayland compositor's socket named by WAYLAND_DISPLAY (relative to XDG_RUNTIME_DIR)
// accepts a connection.
bool WaylandDisplayOpens();
