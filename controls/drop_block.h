#pragma once

// The drop block: a drop point and a list of file names in the byte layout that travels
// between instances and to drop targets. Built by NewDropBlock and AddToDropBlock, read by
// DragQueryFile and DragQueryPoint, released by DragFinish or FreeDropBlock.
//
//   offset 0  2 bytes  FilesOffset (8), little-endian
//          2  2 bytes  drop x, signed
//          4  2 bytes  drop y, signed
//          6  2 bytes  NonClient, 1 when the point lies outside the receiver's client area
//          8  ...      each name as its bytes followed by 0; one more 0 ends the list
//
// A block never grows beyond 64 KB. Standard library only: the hand-off reuses it.

#include "platform/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The exception for drop block failures.
class EDragDropError : public Exception {
public:
    using Exception::Exception;
};

namespace moj_msg {
inline constexpr const char* kDropBlockTooLarge =
    "Drag && Drop に使用するメモリブロックのサイズが最大値を超えました";
inline constexpr const char* kDragDropFailed = "Drag && Drop の処理に失敗しました";
} // namespace moj_msg

// The MIME type under which a drop block travels in a drag.
inline constexpr const char* DropBlockMimeType = "application/x-moj-dropfiles";

struct TDropPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

class TDropBlock {
public:
    static constexpr std::size_t HeaderSize = 8;
    static constexpr std::size_t MaxSize = 65536;

    // The block as it is posted or put into a drag.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    TDropBlock() = default;
    std::vector<std::uint8_t> bytes_;

    friend std::unique_ptr<TDropBlock> NewDropBlock(TDropPoint, bool);
    friend std::unique_ptr<TDropBlock> AddToDropBlock(std::unique_ptr<TDropBlock>, std::string_view);
    friend std::unique_ptr<TDropBlock> ParseDropBlock(std::span<const std::uint8_t>);
};

// A 9-byte block with the header and the terminator; null when it cannot be allocated.
std::unique_ptr<TDropBlock> NewDropBlock(TDropPoint dropPoint, bool nonClient);

// Appends one name (its bytes up to a 0 byte, if it holds one) and returns the grown block.
// Takes the block over: after a failure it is released and the result is null. Raises
// EDragDropError (kDropBlockTooLarge) when the name does not fit in 64 KB.
std::unique_ptr<TDropBlock> AddToDropBlock(std::unique_ptr<TDropBlock> block, std::string_view name);

// Releases a block that will not be posted; 0.
int FreeDropBlock(std::unique_ptr<TDropBlock> block);

// A block received from elsewhere, copied; null unless it is sound: header present, names
// start inside it, every name and the list itself terminated within it, at most 64 KB.
// Bytes after the terminator are allowed and not read.
std::unique_ptr<TDropBlock> ParseDropBlock(std::span<const std::uint8_t> bytes);

// Index DragQueryCount: the number of names. Otherwise name index: with no buffer its length
// in bytes; with one, at most size - 1 of its bytes and a 0 are copied and the number of bytes
// copied is returned. 0 for an index past the last name or no block.
inline constexpr unsigned DragQueryCount = 0xFFFF;
unsigned DragQueryFile(const TDropBlock* drop, unsigned index, char* buffer, unsigned size);

// The drop point; true when it lies in the receiver's client area.
bool DragQueryPoint(const TDropBlock* drop, TDropPoint& point);

// Every name of a block, whole, in its order.
std::vector<std::string> NamesOfBlock(const TDropBlock* drop);

// Releases a received block once its names are read.
void DragFinish(std::unique_ptr<TDropBlock> drop);
