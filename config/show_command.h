#pragma once

// The show command a program is started with. This host starts every program normally; the
// others are what a test may ask for, and what a second start hands to the running instance.
enum TShowCommand : int {
    swShowNormal = 1,
    swShowMinimized = 2,
    swShowMaximized = 3,
    swMinimize = 6,
    swShowMinNoActive = 7,
};

// The three commands that ask for a minimised window.
inline bool IsMinimizeCommand(int showCommand)
{
    return showCommand == swShowMinimized || showCommand == swMinimize || showCommand == swShowMinNoActive;
}
