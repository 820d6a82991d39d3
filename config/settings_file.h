#pragma once

// The settings file: Settings and the main window's placement, kept between runs in the
// sections MainWindow and Options of an INI file. Qt-free; the window is reached through
// TPlacementWindow, which the main window implements.

#include <string>

struct TWindowRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TWindowRect&) const = default;
};

// The main window as its placement is loaded and saved.
class TPlacementWindow {
public:
    // The window's current left, top, width and height.
    virtual TWindowRect Bounds() const = 0;
    virtual bool IsMaximized() const = 0;
    // The normal (restored) rectangle; the window is not shown by this.
    virtual TWindowRect NormalRect() const = 0;
    virtual void SetNormalRect(const TWindowRect& rect) = 0;
    virtual void SetBounds(const TWindowRect& rect) = 0;
    // Gives the window the maximised state; it is shown later.
    virtual void Maximize() = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // False for a window that is never on a screen: its placement is not saved.
    virtual bool HasPlacement() const { return true; }

protected:
    ~TPlacementWindow() = default;
};

// The program file's path, which names the settings file. Until start-up (or a test) sets
// it, the running executable's.
void SetProgramPath(std::string path);
std::string ProgramPath();

// Beside the program when a file of that name exists there (a portable install), otherwise
// in $XDG_CONFIG_HOME/moj/ (~/.config/moj/ when that is unset, empty or relative): the
// program file's name with its extension replaced by ".INI".
std::string IniFileName();

// Reads both sections into Settings and places the window. A missing or unreadable file,
// section or key gives the defaults, without a message.
void LoadSettings(TPlacementWindow& window);

// Writes the placement (when the window has one) and the saved options, unless BatchMode (then the file is not even
// opened). The file is replaced whole, so a failure leaves the old one exactly as it was;
// it is reported in an error box and gives false.
bool SaveSettings(const TPlacementWindow& window);

// ConvWhenExecuted as the settings file holds it (0 when missing or out of range), for the
// start-up probe that runs before the main window exists. Settings is not touched.
bool ReadConvWhenExecuted();
