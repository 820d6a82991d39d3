/*
 * Sorts the host into an OS kind from its version word and system flags, and picks the default GUI
 * style, 1 or 2, for a kind.
 */
#include "config/os_kind.h"

#include "platform/sys/system.h"

uint8_t DefaultGuiStyle(TOsKind kind)
{
    switch (kind) {
    case osWin95:
        return 2;
    case osWinNT: {
        // NT 3.5 kept the old look; its directory is conventionally named ...35.
        const auto dir = moj::sys::WindowsDirectory();
        return dir && dir->find("35") != std::string::npos ? 1 : 2;
    }
    case osWin31:
    case osUnsupported:
    default:
        return 1;
    }
}

TOsKind DetectOsKind()
{
    const uint16_t version = moj::sys::VersionWord();
    const unsigned major = version & 0xFF;
    const unsigned minor = version >> 8;
    if (major == 3 && minor >= 10 && minor < 20) {
        const uint16_t flags = moj::sys::SystemFlags();
        if ((flags & moj::sys::kEnhancedModeFlag) == 0)
            return osUnsupported;
        return (flags & moj::sys::kNtFlag) != 0 ? osWinNT : osWin31;
    }
    // The low byte is the major number and the high byte the minor: 0x5F03 is 3.95, outside the
    // 3.10 to 3.19 range above.
    return version == 0x5F03 ? osWin95 : osUnsupported;
}
