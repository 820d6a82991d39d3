/*
 * Works out where the windowed program lies from the path of `moj`, then execs it with an argument
 * array that points into the caller's strings.
 */
#include "program/window_program.h"

#include <unistd.h>

#include <filesystem>

std::string WindowProgramPath(const std::string& programPath)
{
    const std::filesystem::path program(programPath);
    // /usr/bin/moj gives /usr/lib/moj/moj-window; the ".." is resolved in the text alone, without
    // asking the disk.
    return (program.parent_path() / ".." / "lib" / "moj" / "moj-window").lexically_normal().string();
}

void ExecWindowProgram(const std::string& programPath, const std::vector<std::string>& arguments)
{
    const std::string window = WindowProgramPath(programPath);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(programPath.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(window.c_str(), argv.data());
}
