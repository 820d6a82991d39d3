// The windows built for AVX2: this file alone is compiled with -mavx2, and its loops run
// only once the processor is known to have it (vector_unit.cpp).

#include "engine/window_loops.h"

#if !defined(__AVX2__)
#error "window_loops_avx2.cpp must be compiled with -mavx2"
#endif

extern const WindowLoops kAvx2WindowLoops = MakeWindowLoops<Avx2Ops>();
