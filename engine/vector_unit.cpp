/*
 * Holds one process-wide choice of vector unit, set to the best available on first use and
 * replaceable through UseVectorUnit, and looks up its loop table on each request.
 */
#include "engine/vector_unit.h"

#include <atomic>

#if defined(__SSE2__)
extern const WindowLoops kSse2WindowLoops;
#endif
#if defined(MOJ_AVX2_WINDOWS)
extern const WindowLoops kAvx2WindowLoops;
#endif

namespace {

const WindowLoops* LoopsOf(VectorUnit unit)
{
    switch (unit) {
#if defined(MOJ_AVX2_WINDOWS)
    case VectorUnit::Avx2:
        return &kAvx2WindowLoops;
#endif
#if defined(__SSE2__)
    case VectorUnit::Sse2:
        return &kSse2WindowLoops;
#endif
    default:
        return nullptr;
    }
}

std::atomic<VectorUnit>& ActiveUnit()
{
    static std::atomic<VectorUnit> unit{BestVectorUnit()};
    return unit;
}

} // namespace

VectorUnit BestVectorUnit()
{
#if defined(MOJ_AVX2_WINDOWS)
    if (__builtin_cpu_supports("avx2"))
        return VectorUnit::Avx2;
#endif
#if defined(__SSE2__)
    return VectorUnit::Sse2;
#else
    return VectorUnit::None;
#endif
}

VectorUnit ActiveVectorUnit()
{
    // Relaxed order is enough: the value only selects among constant tables and publishes no other
    // data.
    return ActiveUnit().load(std::memory_order_relaxed);
}

const WindowLoops* ActiveWindowLoops()
{
    return LoopsOf(ActiveUnit().load(std::memory_order_relaxed));
}

VectorUnit UseVectorUnit(VectorUnit unit)
{
    const VectorUnit best = BestVectorUnit();
    // Relies on the enumerators rising from None to Avx2: Avx2 requested where Sse2 is best
    // becomes Sse2, while None stays None.
    if (unit > best)
        unit = best;
    ActiveUnit().store(unit, std::memory_order_relaxed);
    return unit;
}
