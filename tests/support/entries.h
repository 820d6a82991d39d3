#pragma once

// An entry as a list row shows it, for the row-text and drawing tests.

#include "vocabulary/mojfile.h"

#include <string>

namespace moj::test {

inline TMOJFile Entry(const char* name, TFileState state, TSkipReason reason = srNone, uint8_t conversion = 0,
                      TFileImage icon = UnknownFileImage)
{
    TMOJFile f;
    f.FileName = name;
    f.Path = std::string("/data/") + name;
    f.State = state;
    f.Reason = reason;
    f.Conversion = conversion;
    f.Icon = icon;
    return f;
}

} // namespace moj::test
