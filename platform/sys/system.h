#pragma once

// System services: the version word and flags the program checks at start, the Windows
// directory (none on this host), the environment block and the temporary root.

#include <cstdint>
#include <optional>
#include <string>

namespace moj::sys {

constexpr uint16_t kEnhancedModeFlag = 0x0020;
constexpr uint16_t kNtFlag = 0x4000;

struct SystemInfo {
    uint16_t VersionWord; // major number in the low byte, minor number in the high byte
    uint16_t Flags;
    std::optional<std::string> WindowsDir;
};

// This host reports version 3.10 in enhanced mode without the NT flag, so every overwrite
// method is available; it has no Windows directory.
SystemInfo HostSystemInfo();

uint16_t VersionWord();
uint16_t SystemFlags();
std::optional<std::string> WindowsDirectory();

// Test seam: the values the three calls above report; nullptr restores the host's.
void OverrideSystemInfo(const SystemInfo* info);

// The process environment as NAME=VALUE strings, ending with a null pointer.
const char* const* EnvironmentBlock();

// The program's directory for state that must outlive a run: $XDG_STATE_HOME/moj/, or
// ~/.local/state/moj/ when that is unset or not absolute; empty without either. Ends in "/".
std::string StateDirectory();

// Where temporary files go when nothing else names a directory.
inline constexpr const char* kTempRoot = "/tmp/";

} // namespace moj::sys
