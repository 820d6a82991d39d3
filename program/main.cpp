#include "program/startup.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // For the shell, before anything of the program starts.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
        std::fputs((arguments[0] == "--help" ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    return RunMoj(arguments);
}
