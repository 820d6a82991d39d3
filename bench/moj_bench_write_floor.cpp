// moj-bench-write-floor: the file job's reads and writes without any conversion, as a floor
// for moj-bench-convert's times. IN is read in 32768-byte blocks into one buffer and each
// block goes to a new OUT the way FlushOutput writes a full ConvBuf: in one write, or with
// --crlf in two, one per 16384-byte half, each as long as that half would be with its LFs
// made CR LF (the bytes themselves are not converted). Exits 0, or 1 with the error.

#include "platform/exceptions.h"
#include "platform/fs/file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kBlock = 32768;
constexpr size_t kHalf = 16384;

// count plus the LFs among count bytes, counted sixteen at a time so that the floor stays
// a floor.
size_t CrlfLength(const uint8_t* bytes, size_t count)
{
    size_t lfs = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(0x0A);
    while (count - i >= 16) {
        __m128i sums = _mm_setzero_si128(); // up to 255 per byte lane
        for (int round = 0; round < 255 && count - i >= 16; ++round, i += 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes16, lf));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        lfs += static_cast<size_t>(_mm_cvtsi128_si32(total)) + static_cast<size_t>(_mm_extract_epi16(total, 4));
    }
#endif
    lfs += static_cast<size_t>(std::count(bytes + i, bytes + count, uint8_t{0x0A}));
    return count + lfs;
}

void Copy(const char* inPath, const char* outPath, bool crlf)
{
    using moj::fs::File;
    using moj::fs::OpenMode;
    File in;
    File out;
    if (const int error = in.Open(inPath, OpenMode::ReadExclusive))
        throw EInOutError(error, inPath);
    if (const int error = out.Open(outPath, OpenMode::CreateTruncate))
        throw EInOutError(error, outPath);
    const auto block = std::make_unique<uint8_t[]>(kBlock);
    const auto doubled = std::make_unique<uint8_t[]>(2 * kBlock); // what a CR LF half may grow to
    std::memset(doubled.get(), 'x', 2 * kBlock);
    for (size_t n; (n = in.Read(block.get(), kBlock)) > 0;) {
        if (!crlf) {
            out.Write(block.get(), n);
            continue;
        }
        const size_t first = std::min(n, kHalf);
        out.Write(doubled.get(), CrlfLength(block.get(), first));
        if (n > kHalf)
            out.Write(doubled.get(), CrlfLength(block.get() + kHalf, n - kHalf));
    }
    out.Close();
}

} // namespace

int main(int argc, char** argv)
{
    const bool crlf = argc == 4 && std::string_view(argv[1]) == "--crlf";
    if (argc != 3 + (crlf ? 1 : 0)) {
        std::fputs("usage: moj-bench-write-floor [--crlf] IN OUT\n", stderr);
        return 2;
    }
    try {
        Copy(argv[argc - 2], argv[argc - 1], crlf);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moj-bench-write-floor: %s\n", e.what());
        return 1;
    }
}
