// Edge records and the EdgePool that holds them for one path fill: the path
// walk appends edges, the row loops read them through an index of pointers.
#pragma once

#include <cstdint>

// One non-horizontal segment that reaches a pixel row (or, anti-aliased, a
// sub-row): 16 bytes.
struct EdgeRecord {
    int32_t x;           // 18.14, at the centre of the row being processed
    int32_t dx;          // 18.14 per row
    int32_t firstRow;    // first row (sub-row) covered
    uint32_t lastAndDir; // low 24 bits: last row; top byte: +1 toward larger y in path order, -1 reversed

    int32_t LastRow() const { return static_cast<int32_t>(lastAndDir & 0xFFFFFF); }
    int32_t Direction() const { return static_cast<int8_t>(lastAndDir >> 24); }
};
static_assert(sizeof(EdgeRecord) == 16);

// Rows are kept in 24 bits; the walk clamps last rows to the clip's bottom
// first, so only targets taller than this (in sub-rows) could lose rows.
inline constexpr int32_t MaxStoredRow = 0xFFFFFF;

// A 32 KB block of its own, then further 32 KB blocks from the allocate
// callback, chained oldest first by a link at their start. Every block goes
// back through the release callback when the fill ends, however it ends.
class EdgePool {
  public:
    static constexpr uint32_t BlockBytes = 32768;

    void Reset();
    // Null after posting code 16 (no callbacks) or 12 (allocation failed).
    EdgeRecord* Append();
    // An array of Count() + extra pointers whose first Count() entries point
    // at the edges in append order; in the space left in the last block when
    // it fits, else in a block of its own. Null after posting an error.
    EdgeRecord** MakeIndex(int32_t extra);
    void ReleaseAll();

    int32_t Count() const { return count; }

  private:
    uint8_t* NewBlock(uint32_t bytes);

    alignas(16) uint8_t first[BlockBytes]; // the block every fill starts in
    uint8_t* area = nullptr;               // current block's storage
    uint32_t used = 0;                     // bytes used in it
    void* head = nullptr;                  // overflow blocks, oldest first
    void* tail = nullptr;
    int32_t count = 0;
};
