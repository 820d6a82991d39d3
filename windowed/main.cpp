#include "config/settings_file.h"
#include "windowed/windowed_startup.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // `moj` starts this program with its own path as argv[0]: the settings file and the help
    // document are looked for beside `moj`, not here.
    if (argc > 0 && argv[0][0] == '/')
        SetProgramPath(argv[0]);
    return RunWindowed(std::vector<std::string>(argv + 1, argv + argc));
}
