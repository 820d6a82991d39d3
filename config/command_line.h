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
    akEndOfOptions = 3, // the first "--" of a command line: every later argument is a file name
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

// One argument on its own; "--" is an option here, as it is not a file name.
TArgumentKind ClassifyArgument(std::string_view argument);
// Each argument of a command line in its place: the first "--" is akEndOfOptions and every
// argument after it akFileName.
std::vector<TArgumentKind> ClassifyArguments(const std::vector<std::string>& arguments);
// The arguments that name input files, in order: neither options, nor the end of the
// options, nor the name after an output option.
std::vector<std::string> FileArguments(const std::vector<std::string>& arguments);

// Applies one option (an argument of kind akOption or akOutputOption) to Settings. An option
// that is not known sets CmdLineError, is shown in an error box with the argument as typed,
// and returns false.
bool ParseOption(const std::string& argument, TCmdLineWindow* window = nullptr);

// Walks the program's arguments (argv without the program's name, one argument per word as
// the shell split it) once, in order, and keeps them for AddCommandLineFiles. Fills
// FileArgCount, CmdLineOutputName and CmdLineError.
void ParseCommandLine(std::vector<std::string> arguments, TCmdLineWindow* window = nullptr);

// Adds the files the kept arguments name (FileArguments), each expanded against the current
// directory, and gives back, as typed, the arguments that matched nothing. A directory is
// resolved once for a run of arguments in it, so every path handed on is already a full path.
std::vector<std::string> AddCommandLineFiles(const TAddInputFile& addInputFile);

// "X:\\server\share\..." (a drive letter in front of a network path, at least 5 characters)
// loses its first two characters.
void FixDriveUncPath(std::string& path);

// Adds every ordinary or read-only file matching path (wildcards "*" and "?" in its last
// component only), in name order; hidden files and directories are left out. A last component
// without wildcards is looked up by itself, not searched for in its directory. No match adds
// nothing and says nothing; the result is the number of files handed on.
int AddMatchingFiles(const std::string& path, const TAddInputFile& addInputFile);
