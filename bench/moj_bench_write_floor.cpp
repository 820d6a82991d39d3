// moj-bench-write-floor: the file job's reads and writes without any conversion, as a floor
// for moj-bench-convert's times. IN is read in 32768-byte blocks; each block is staged as the
// output stage stages a full ConvBuf (with --crlf as long as it would be with its LFs made
// CR LF; the bytes themselves are not converted), and the staged bytes go to a new OUT as the
// output stage writes them: whole pages once kStageSize bytes are staged, each piece's
// write-back started at once, the rest at the end, then fsync. Exits 0, or 1 with the error.

#include "engine/conv_engine.h"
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

constexpr size_t kBlock = TConvEngine::kBufferSize;
constexpr size_t kStage = TConvEngine::kStageSize;
constexpr size_t kPage = TConvEngine::kPageSize;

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

void Check(int error, const moj::fs::File& file)
{
    if (error != 0)
        throw EInOutError(error, file.Path());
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
    const auto stage = std::make_unique<uint8_t[]>(kStage + 2 * kBlock);
    std::memset(stage.get(), 'x', kStage + 2 * kBlock);
    size_t staged = 0;
    uint64_t offset = 0;
    for (;;) {
        size_t n = 0;
        Check(in.Read(block.get(), kBlock, n), in);
        if (n == 0)
            break;
        if (crlf)
            n = CrlfLength(block.get(), n);
        else
            std::memcpy(stage.get() + staged, block.get(), n);
        staged += n;
        if (staged >= kStage) {
            const size_t piece = staged / kPage * kPage;
            Check(out.Write(stage.get(), piece), out);
            Check(out.StartWriteBack(offset, piece), out);
            offset += piece;
            staged -= piece;
            std::memmove(stage.get(), stage.get() + piece, staged);
        }
    }
    Check(out.Write(stage.get(), staged), out);
    Check(out.Sync(), out);
    Check(out.Close(), out);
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
