#pragma once

// The command line: options that change Settings for this run, and file arguments (with
// wildcards in their last component) that start-up later puts into the file list. Qt-free.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What one argument is. "/" is both the switch character and the root of every absolute path,
// so an argument with a "/" after its first character is a path: no option contains one.
enum TArgumentKind : uint8_t {
    akFileName = 0,     // empty, not beginning with "/" or "-", or holding a "/" further on
    akOption = 1,       // any other argument beginning with "/" or "-"
    akOutputOption = 2, // "/O" or "-o": the next argument names the output file
};

// The main window as the command line sees it: disabled while an error box about an option
// is up. Passed as null while no main window exists.
class TCmdLineWindow {
public:
    virtual void DisableWindow() = 0;
    virtual void EnableWindow() = 0;

protected:
    ~TCmdLineWindow() = default;
};

// Appends one path to the file list unless it is listed already. AddCommandLineFiles hands it
// full paths as FullPath spells them (the file list's AddInputKey); AddMatchingFiles, names in
// the directory of the pattern it was given.
using TAddInputFile = std::function<void(const std::string& path)>;

TArgumentKind ClassifyArgument(std::string_view argument);

// Applies one option (an argument of kind akOption or akOutputOption) to Settings. An option
// that is not known sets CmdLineError, is shown in an error box with the argument as typed,
// and returns false.
bool ParseOption(const std::string& argument, TCmdLineWindow* window = nullptr);

// Walks the program's arguments (argv without the program's name, one argument per word as
// the shell split it) once, in order, and keeps them for AddCommandLineFiles. Fills
// FileArgCount, CmdLineOutputName and CmdLineError.
void ParseCommandLine(std::vector<std::string> arguments, TCmdLineWindow* window = nullptr);

// The arguments ParseCommandLine was last given.
const std::vector<std::string>& CommandLineArguments();

// Adds the files the kept arguments name: every argument that is neither an option nor the
// name after an output option, expanded against the current directory. Each argument's
// directory is resolved once, so every path handed on is already a full path.
void AddCommandLineFiles(const TAddInputFile& addInputFile);

// "X:\\server\share\..." (a drive letter in front of a network path, at least 5 characters)
// loses its first two characters.
void FixDriveUncPath(std::string& path);

// Adds every ordinary or read-only file matching path (wildcards "*" and "?" in its last
// component only), in name order; hidden files and directories are left out. No match adds
// nothing and says nothing.
void AddMatchingFiles(const std::string& path, const TAddInputFile& addInputFile);
