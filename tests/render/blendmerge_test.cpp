// The coverage merges of blended picture spans: the SSE2 lanes against the
// portable tables on every transparency type, over coverage with runs of 0,
// of 25 and mixed, marked whole runs, spans of every alignment and length.
#include "render/bitmapfill.h"
#include "render/pipeline.h"
#include "render/spans/bitmapoutput.h"
#include "render/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int Width = 64;

struct MergeRow {
    std::vector<uint8_t> target = std::vector<uint8_t>(4 * Width);
    void Run(void (*merge)(PlumeState&, int32_t, int32_t), int32_t x0, int32_t x1, int amount) {
        PlumeCurrentState().row.row = target.data();
        PlumeCurrentState().bitmap.amount = amount;
        merge(PlumeCurrentState(), x0, x1);
    }
};

TEST(BlendMerges, FullCoverageBlendsThreeQuartersPicture) {
    // Type 4, amount 64, coverage 25: out = s + BT[64][d - s]; 200 over 0 gives 150.
    MergeRow row;
    const uint32_t sample = 200 | 100 << 8 | 0x7Fu << 24;
    std::memcpy(PlumeCurrentState().scratchRow, &sample, 4);
    PlumeCurrentState().coverageRow[0] = 25;
    row.Run(PortableBlendMerges32[3], 0, 1, 64);
    PlumeCurrentState().coverageRow[0] = 0;
    EXPECT_EQ(row.target[0], 150);
    EXPECT_EQ(row.target[1], 75);
    EXPECT_EQ(row.target[2], 0);
    EXPECT_EQ(row.target[3], 0) << "the fourth byte is the target's";
}

#if defined(__SSE2__)
TEST(BlendMerges, LanesMatchThePortableMerges) {
    std::mt19937 rng(12);
    for (int round = 0; round < 40; ++round) {
        for (int x = 0; x < Width; ++x) {
            const int kind = static_cast<int>(rng() % 4);
            PlumeCurrentState().coverageRow[x] = static_cast<uint8_t>(kind == 0   ? 0
                                                                      : kind == 1 ? 25
                                                                                  : rng() % 26);
        }
        for (int i = 0; i < 4 * Width; ++i)
            PlumeCurrentState().scratchRow[i] = static_cast<uint8_t>(rng());
        std::vector<uint8_t> start(4 * Width);
        for (uint8_t& b : start)
            b = static_cast<uint8_t>(rng());
        const int32_t x0 = static_cast<int32_t>(rng() % 9), x1 = Width - static_cast<int32_t>(rng() % 9);
        const int amount = static_cast<int>(rng() % 256);
        // Most rounds mark a run of full coverage as the row loop does, of
        // any length and alignment (empty in some), which the lanes take unseen.
        PlumeCurrentState().row.fullX0 = x0 + static_cast<int32_t>(rng() % 12);
        PlumeCurrentState().row.fullX1 =
            round % 4 == 0 ? PlumeCurrentState().row.fullX0 : x1 - static_cast<int32_t>(rng() % 12);
        for (int32_t x = PlumeCurrentState().row.fullX0; x < PlumeCurrentState().row.fullX1; ++x)
            PlumeCurrentState().coverageRow[x] = 25;
        for (int type = 0; type < 6; ++type) {
            MergeRow portable, lanes;
            portable.target = lanes.target = start;
            portable.Run(PortableBlendMerges32[type], x0, x1, amount);
            lanes.Run(LaneBlendMerges32[type], x0, x1, amount);
            ASSERT_EQ(portable.target, lanes.target)
                << "type " << type + 1 << ", span " << x0 << ".." << x1 << ", amount " << amount;
        }
    }
    std::memset(PlumeCurrentState().coverageRow, 0, Width);
    PlumeCurrentState().row.fullX0 = PlumeCurrentState().row.fullX1 = 0;
}
#endif

} // namespace
