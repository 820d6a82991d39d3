// The windows built for SSE2, which every x86-64 processor has.

#include "engine/window_loops.h"

#if defined(__SSE2__)
extern const WindowLoops kSse2WindowLoops = MakeWindowLoops<Sse2Ops>();
#endif
