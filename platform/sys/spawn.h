#pragma once

// Starting another program with byte-exact arguments: no shell, no re-encoding of names.

#include <string>
#include <vector>

namespace moj::sys {

// Starts program with arguments (argv[1] onwards), detached in a session of its own: it is
// not our child, so it leaves no zombie and outlives us. A program without "/" is searched
// for in PATH. Returns 0 once the program runs, else the errno of the failed start (ENOENT,
// EACCES, ...).
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

} // namespace moj::sys
