#include "platform/sys/system.h"

#include <unistd.h>

namespace moj::sys {

namespace {
const SystemInfo* overridden = nullptr;

const SystemInfo& Current()
{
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
    overridden = info;
}

const char* const* EnvironmentBlock()
{
    return environ;
}

} // namespace moj::sys
