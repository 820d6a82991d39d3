#pragma once

// The program's help, as the application object offers it: a help file name set once while
// the main window is created, and three requests (a topic by context number, the contents, a
// keyword search). They open the help window over the document that file names; when no such
// file can be read, over the document compiled into the program.

#include <string>

class QWidget;
class THelpWindow;

// The help file (the program's path with the extension ".HLP").
void SetApplicationHelpFile(std::string name);
const std::string& ApplicationHelpFile();

// Each opens the help window on top of owner's window, which also owns it: a modal dialog that
// asks for help keeps the window usable. The window is reused while its owner lives.
void ShowHelpContext(QWidget* owner, int context);
void ShowHelpContents(QWidget* owner);
void ShowHelpPartialKey(QWidget* owner, const std::string& keyword);

// The help button and F1 of a file dialog: the topic over the dialog that is open.
void ShowDialogHelp(int context);

// The help window last opened, null when there is none.
THelpWindow* CurrentHelpWindow();
