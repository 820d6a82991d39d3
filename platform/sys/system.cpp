/*
 * Answers system queries from one current record, the host's or an override, and derives the state
 * directory from the environment at each call.
 */
#include "platform/sys/system.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace moj::sys {

namespace {
const SystemInfo* overridden = nullptr;

const SystemInfo& Current()
{
    // Built on the first call and kept, so lifting an override needs no new query.
    static const SystemInfo host = HostSystemInfo();
    return overridden != nullptr ? *overridden : host;
}
} // namespace

SystemInfo HostSystemInfo()
{
    return {0x0A03, kEnhancedModeFlag, std::nullopt};
}

uint16_t VersionWord() { return Current().VersionWord; }
uint16_t SystemFlags() { return Current().Flags; }
std::optional<std::string> WindowsDirectory() { return Current().WindowsDir; }

void OverrideSystemInfo(const SystemInfo* info)
{
    // The pointer is kept, not a copy: the record must live until it is replaced.
    overridden = info;
}

std::string StateDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + (std::string_view(state).ends_with('/') ? "moj/" : "/moj/");
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".local/state/moj/";
}

const char* const* EnvironmentBlock()
{
    return environ;
}

} // namespace moj::sys
