#pragma once

// The converters' 64-byte windows come in one build per vector unit of the processor; the
// engine takes the best one the processor has, once, and tests can pick another.

#include "engine/jis_shifts.h"

#include <cstdint>

enum class VectorUnit { None, Sse2, Avx2 };

// Each loop converts whole windows from in while the window rule of its converter allows one
// before stop, and stops at the end or at the first window that it cannot take, with in and
// out at that window's start. What the stop must leave readable and writable is the
// converter's business (converters.cpp).
struct WindowLoops {
    void (*SjisToEuc)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out);
    void (*EucToSjis)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out);
    // twoByte is the writer's two-byte shift, kept up to date; the kana shift is never open
    // in these loops.
    void (*SjisToJis)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, const JisShifts& shifts, bool& twoByte);
    void (*SjisToJisSevenBit)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, const JisShifts& shifts, bool& twoByte);
    void (*EucToJis)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, const JisShifts& shifts, bool& twoByte);
    // The JIS readers. inTwoByte is the reader's two-byte mode, kept up to date; its kana shift
    // is off. To JIS, the writer's two-byte shift too, with its kana shift closed.
    void (*JisToSjis)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte);
    void (*JisToEuc)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte);
    void (*JisToJis)(const uint8_t*& in, const uint8_t* stop, uint8_t*& out, bool& inTwoByte, const JisShifts& shifts,
                     bool& outTwoByte);
};

// The best unit of this processor that this build has loops for.
VectorUnit BestVectorUnit();

// The unit whose loops are in use.
VectorUnit ActiveVectorUnit();

// The loops in use, null for None (the byte loops then do all the work).
const WindowLoops* ActiveWindowLoops();

// Picks the unit whose loops the converters use from now on; a unit this processor or build
// lacks falls back to the best one below it. Returns the unit now in use.
VectorUnit UseVectorUnit(VectorUnit unit);
