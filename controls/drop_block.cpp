/*
 * Builds, checks and reads drop blocks, each held as one byte vector. A sender starts with an
 * empty block and passes it through the append step, which hands the same block back or gives
 * null; a receiver has foreign bytes checked and copied before querying them. Both sides walk the
 * 0-terminated names from the offset stored in the first two bytes. Failing to allocate a block
 * gives null, while an append past the size limit throws.
 */
#include "controls/drop_block.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The caller makes sure that at + 1 lies inside the bytes; the result does not depend on the
// host's byte order.
std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void Write16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Where the name starting at pos ends (its 0 byte), or kNone when it runs past the end.
std::size_t EndOfName(std::span<const std::uint8_t> bytes, std::size_t pos)
{
    const void* zero = std::memchr(bytes.data() + pos, 0, bytes.size() - pos);
    return zero == nullptr ? kNone : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data());
}

// The offset of the empty name that ends the list, or kNone when the block has no sound list.
std::size_t FindTerminator(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < TDropBlock::HeaderSize + 1)
        return kNone;
    std::size_t pos = Read16(bytes, 0);
    // A smaller offset would read the header's own fields as names.
    if (pos < TDropBlock::HeaderSize)
        return kNone;
    // With the name "ab" at offset 8, its 0 is at 10 and the next position, 11, holds the 0 that
    // is returned.
    while (pos < bytes.size()) {
        if (bytes[pos] == 0)
            return pos;
        const std::size_t end = EndOfName(bytes, pos);
        if (end == kNone)
            return kNone;
        pos = end + 1;
    }
    return kNone;
}

} // namespace

std::unique_ptr<TDropBlock> NewDropBlock(TDropPoint dropPoint, bool nonClient)
{
    try {
        std::unique_ptr<TDropBlock> block(new TDropBlock);
        // The ninth byte is already the list's terminator, so a block without names passes
        // FindTerminator.
        block->bytes_.assign(TDropBlock::HeaderSize + 1, 0);
        Write16(block->bytes_, 0, TDropBlock::HeaderSize);
        Write16(block->bytes_, 2, static_cast<std::uint16_t>(dropPoint.x));
        Write16(block->bytes_, 4, static_cast<std::uint16_t>(dropPoint.y));
        Write16(block->bytes_, 6, nonClient ? 1 : 0);
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TDropBlock> AddToDropBlock(std::unique_ptr<TDropBlock> block, std::string_view name)
{
    if (!block)
        return nullptr;
    // An embedded 0 would split the name in two; without one, find gives npos and the whole name
    // stays.
    name = name.substr(0, name.find('\0'));
    const std::size_t terminator = FindTerminator(block->bytes_);
    if (terminator == kNone)
        return nullptr;
    const std::size_t used = terminator + 1;
    // The new size is used + name.size() + 1, so a first name (used is 9) may have at most 65526
    // bytes.
    if (used + name.size() > TDropBlock::MaxSize - 1)
        throw EDragDropError(moj_msg::kDropBlockTooLarge); // the block goes with the unwinding
    try {
        block->bytes_.resize(used + name.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The name overwrites the old terminator: "ab" added to an empty block fills 8 and 9, and the
    // zeros go to 10 and 11.
    std::copy(name.begin(), name.end(), block->bytes_.begin() + static_cast<std::ptrdiff_t>(terminator));
    block->bytes_[terminator + name.size()] = 0;
    block->bytes_[terminator + name.size() + 1] = 0;
    return block;
}

int FreeDropBlock(std::unique_ptr<TDropBlock> block)
{
    block.reset();
    return 0;
}

std::unique_ptr<TDropBlock> ParseDropBlock(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > TDropBlock::MaxSize || FindTerminator(bytes) == kNone)
        return nullptr;
    try {
        std::unique_ptr<TDropBlock> block(new TDropBlock);
        block->bytes_.assign(bytes.begin(), bytes.end());
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

unsigned DragQueryFile(const TDropBlock* drop, unsigned index, char* buffer, unsigned size)
{
    if (drop == nullptr)
        return 0;
    const std::span<const std::uint8_t> bytes(drop->Bytes());
    if (bytes.size() < TDropBlock::HeaderSize + 1)
        return 0;
    std::size_t pos = Read16(bytes, 0);
    unsigned count = 0;
    while (pos < bytes.size() && bytes[pos] != 0) {
        const std::size_t end = EndOfName(bytes, pos);
        if (end == kNone)
            break;
        // DragQueryCount never matches here: a name takes at least two bytes, so 64 KB cannot hold
        // that many.
        if (count == index) {
            const std::size_t length = end - pos;
            if (buffer == nullptr)
                return static_cast<unsigned>(length);
            if (size == 0)
                return 0;
            // One byte is kept for the 0: "report" with size 5 gives "repo" and returns 4. Size 0
            // has left already, as size - 1 would wrap.
            const std::size_t copied = std::min<std::size_t>(length, size - 1);
            std::memcpy(buffer, bytes.data() + pos, copied);
            buffer[copied] = '\0';
            return static_cast<unsigned>(copied);
        }
        ++count;
        pos = end + 1;
    }
    return index == DragQueryCount ? count : 0;
}

bool DragQueryPoint(const TDropBlock* drop, TDropPoint& point)
{
    if (drop == nullptr || drop->Bytes().size() < TDropBlock::HeaderSize) {
        point = {};
        return false;
    }
    const std::span<const std::uint8_t> bytes(drop->Bytes());
    // The cast brings the sign back: 0xFFFF becomes -1.
    point.x = static_cast<std::int16_t>(Read16(bytes, 2));
    point.y = static_cast<std::int16_t>(Read16(bytes, 4));
    return Read16(bytes, 6) == 0;
}

void DragFinish(std::unique_ptr<TDropBlock> drop)
{
    drop.reset();
}

std::vector<std::string> NamesOfBlock(const TDropBlock* drop)
{
    std::vector<std::string> names;
    const unsigned count = DragQueryFile(drop, DragQueryCount, nullptr, 0);
    names.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Names are read whole: a cut name would name another file.
        std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
        // The extra byte is the string's own terminator, which is overwritten with the same 0.
        DragQueryFile(drop, i, name.data(), static_cast<unsigned>(name.size() + 1));
        names.push_back(std::move(name));
    }
    return names;
}
