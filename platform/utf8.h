#pragma once

// The one reading of UTF-8 that names, wildcards, the screen and detection share.

#include <cstdint>
#include <string_view>

namespace moj {

// The length of the well-formed UTF-8 sequence at the start of text (1 for an ASCII byte);
// 0 when it is ill-formed (a stray continuation byte, an overlong form, a surrogate, a value
// beyond U+10FFFF, F5 to FF); -1 when text ends inside a sequence that is well formed so far.
// text must not be empty.
inline int Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range narrows after E0, ED, F0 and F4; every later byte is 80 to BF.
    int length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // E0 80..9F would be overlong
        else if (lead == 0xED)
            high = 0x9F; // ED A0..BF would be a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // F0 80..8F would be overlong
        else if (lead == 0xF4)
            high = 0x8F; // F4 90.. would lie above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) == text.size())
            return -1;
        if (byte(i) < (i == 1 ? low : 0x80) || byte(i) > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace moj
