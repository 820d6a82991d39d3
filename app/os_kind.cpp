#include "app/os_kind.h"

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
