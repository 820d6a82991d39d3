/*
 * Copies well-formed UTF-8 sequences whole and escapes other bytes singly, so the byte 0x83 on its
 * own becomes "\x83".
 */
#include "platform/ui/display_text.h"

#include "platform/utf8.h"

#include <cstdint>

namespace moj::ui {

std::string DisplayText(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        const int length = Utf8SequenceLength(bytes);
        if (length > 0) {
            shown.append(bytes.substr(0, static_cast<size_t>(length)));
            bytes.remove_prefix(static_cast<size_t>(length));
            continue;
        }
        // Dropping one byte, not more, lets a valid sequence right after a bad byte still be
        // recognised.
        const auto value = static_cast<uint8_t>(bytes.front());
        shown += "\\x";
        shown += kHex[value >> 4];
        shown += kHex[value & 0x0F];
        bytes.remove_prefix(1);
    }
    return shown;
}

} // namespace moj::ui
