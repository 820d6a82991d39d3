#pragma once

// How a name (or any text that holds one) is shown on screen. Names are bytes: most are UTF-8,
// but names from old archives and shares may be Shift-JIS or EUC bytes that no UTF-8 decoder
// takes. Those bytes are shown as "\xHH" so that the user can tell them; the name itself is
// never changed.

#include <string>
#include <string_view>

namespace moj::ui {

// The bytes as valid UTF-8: every well-formed UTF-8 sequence as it is, every other byte as
// "\x" and two upper-case hex digits.
std::string DisplayText(std::string_view bytes);

} // namespace moj::ui
