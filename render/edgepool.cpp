// The edge pool: a 32 KB block of its own and overflow blocks from the allocate
// callback; takes edges from the path walk and hands the row loops an index.
#include "render/edges.h"

#include "render/context.h"

#include <cstddef>

namespace {

// Each overflow block starts with its link, padded so the storage after it
// stays 16-byte aligned.
constexpr uint32_t LinkBytes = 16;

void*& Link(void* block) {
    return *static_cast<void**>(block);
}

} // namespace

void EdgePool::Reset() {
    area = first;
    used = 0;
    head = tail = nullptr;
    count = 0;
}

uint8_t* EdgePool::NewBlock(uint32_t bytes) {
    if (!PlumeAllocateBlock || !PlumeReleaseBlock) {
        PlumeFail(PlumeErrNoHandlers);
        return nullptr;
    }
    void* block = PlumeAllocateBlock(bytes + LinkBytes);
    if (!block) {
        PlumeFail(PlumeErrNoMemory);
        return nullptr;
    }
    Link(block) = nullptr;
    if (tail)
        Link(tail) = block;
    else
        head = block;
    tail = block;
    return static_cast<uint8_t*>(block) + LinkBytes;
}

EdgeRecord* EdgePool::Append() {
    if (used + sizeof(EdgeRecord) > BlockBytes) {
        uint8_t* next = NewBlock(BlockBytes);
        if (!next) return nullptr;
        area = next;
        used = 0;
    }
    auto* e = reinterpret_cast<EdgeRecord*>(area + used);
    used += sizeof(EdgeRecord);
    ++count;
    return e;
}

EdgeRecord** EdgePool::MakeIndex(int32_t extra) {
    const uint64_t bytes =
        (static_cast<uint64_t>(count) + static_cast<uint64_t>(extra)) * sizeof(EdgeRecord*);
    EdgeRecord** index;
    if (bytes <= BlockBytes - used) {
        index = reinterpret_cast<EdgeRecord**>(area + used);
    } else {
        if (bytes > 0xFFFFFFFFu - LinkBytes) {
            PlumeFail(PlumeErrNoMemory);
            return nullptr;
        }
        uint8_t* block = NewBlock(static_cast<uint32_t>(bytes));
        if (!block) return nullptr;
        index = reinterpret_cast<EdgeRecord**>(block);
    }
    // Edges fill the static block first, then each overflow block from its
    // start; the index block (if any) is the last in the chain and is never
    // reached because the count runs out first.
    constexpr int32_t perBlock = BlockBytes / sizeof(EdgeRecord);
    int32_t n = 0;
    auto take = [&](uint8_t* storage) {
        auto* e = reinterpret_cast<EdgeRecord*>(storage);
        for (int32_t i = 0; i < perBlock && n < count; ++i)
            index[n++] = e + i;
    };
    take(first);
    for (void* b = head; b && n < count; b = Link(b))
        take(static_cast<uint8_t*>(b) + LinkBytes);
    return index;
}

void EdgePool::ReleaseAll() {
    for (void* b = head; b;) {
        void* next = Link(b);
        PlumeReleaseBlock(b);
        b = next;
    }
    head = tail = nullptr;
    area = first;
    used = 0;
    count = 0;
}
