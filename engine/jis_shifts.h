#pragma once

// The shift sequences a JIS writer puts around runs of kanji: ESC and the bytes of the
// selected escape set, each sequence padded to four bytes so that it can be stored whole.

#include "vocabulary/byte_classes.h"
#include "vocabulary/codes.h"

#include <cstdint>

struct JisShifts {
    uint8_t In[4];  // kanji-in: ESC $ B, ESC $ @ or ESC K
    uint8_t Out[4]; // kanji-out: ESC ( J, ESC ( B or ESC H
    uint8_t InLength;
    uint8_t OutLength;
};

constexpr JisShifts JisShiftsOf(TEscapeSequence set)
{
    switch (set) {
    case esBB: return {{ESC, '$', 'B', 0}, {ESC, '(', 'B', 0}, 3, 3};
    case esAtJ: return {{ESC, '$', '@', 0}, {ESC, '(', 'J', 0}, 3, 3};
    case esKH: return {{ESC, 'K', 0, 0}, {ESC, 'H', 0, 0}, 2, 2};
    case esBJ: break;
    }
    return {{ESC, '$', 'B', 0}, {ESC, '(', 'J', 0}, 3, 3};
}
