// Every mode of every board: set it, fill all the display memory it uses
// through the 64 KB window (selecting banks as a driver does), and read it
// back through the window. Catches bank decoding, granularity and memory
// sizing faults in any mode.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/video/board.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

uint8_t pattern(uint32_t offset, int plane) {
    uint32_t v = offset * 2654435761u + static_cast<uint32_t>(plane) * 97u;
    return static_cast<uint8_t>(v >> 24);
}

// Bank selection: VESA window A in granularity units, or the ET-4000
// segment register, or nothing on boards without banks.
struct Banker {
    bool vesa = false;
    int granularity_kb = 64;
    bool tseng = false;
    void select(uint32_t bank) const {
        if (vesa) call10(0x4F05, 0, 0, static_cast<uint16_t>(bank * 64 / static_cast<uint32_t>(granularity_kb)));
        else if (tseng) out8(0x3CD, static_cast<uint8_t>(bank * 0x11));
    }
};

struct ModeRef {
    std::string board;
    uint16_t number;
    bool vesa;
};

std::vector<ModeRef> all_modes() {
    std::vector<ModeRef> out;
    for (const BoardProfile& b : board_profiles()) {
        for (uint16_t m : std::array<uint16_t, 3>{0x10, 0x12, 0x13}) out.push_back({std::string(b.name), m, false});
        for (const ModeSpec& m : b.extended_modes) out.push_back({std::string(b.name), m.bios, false});
        for (const ModeSpec& m : b.vesa_modes) out.push_back({std::string(b.name), m.vesa, true});
    }
    return out;
}

class EveryMode : public ::testing::TestWithParam<ModeRef> {};

TEST_P(EveryMode, DisplayMemoryRoundTripsThroughTheWindow) {
    const ModeRef& ref = GetParam();
    boot_board(ref.board);
    if (!set_mode(ref.number, ref.vesa)) {
        // Only EGA lacks standard modes.
        EXPECT_EQ(ref.board, "ega");
        EXPECT_TRUE(ref.number == 0x12 || ref.number == 0x13);
        return;
    }
    const ModeSpec& m = current_mode();
    Banker banker;
    banker.vesa = ref.vesa;
    banker.tseng = board().chip == ChipKind::Tseng4000;
    banker.granularity_kb = board().window_granularity_kb;
    const bool planar = m.layout == Layout::Planar4;
    const uint32_t bytes = static_cast<uint32_t>(m.pitch) * m.height;  // per plane when planar
    const uint32_t banks = (bytes + 0xFFFF) / 0x10000;
    ASSERT_TRUE(banks == 1 || banker.vesa || banker.tseng) << "no way to reach all of the memory";
    const int planes = planar ? 4 : 1;

    std::vector<uint8_t> chunk;
    for (uint32_t bank = 0; bank < banks; ++bank) {
        banker.select(bank);
        uint32_t n = std::min<uint32_t>(0x10000, bytes - bank * 0x10000);
        for (int p = 0; p < planes; ++p) {
            if (planar) out16(0x3C4, static_cast<uint16_t>(((1 << p) << 8) | 0x02));
            chunk.resize(n);
            for (uint32_t i = 0; i < n; ++i) chunk[i] = pattern(bank * 0x10000 + i, p);
            copy_in(0xA0000, chunk);
        }
    }
    if (planar) out16(0x3C4, 0x0F02);
    for (uint32_t bank = 0; bank < banks; ++bank) {
        banker.select(bank);
        uint32_t n = std::min<uint32_t>(0x10000, bytes - bank * 0x10000);
        for (int p = 0; p < planes; ++p) {
            if (planar) out16(0x3CE, static_cast<uint16_t>((p << 8) | 0x04));
            chunk.resize(n);
            copy_out(0xA0000, chunk);
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(chunk[i], pattern(bank * 0x10000 + i, p)) << "bank " << bank << " plane " << p << " offset " << i;
            }
        }
    }
    Frame f = scan();
    EXPECT_EQ(f.width, m.width);
    EXPECT_EQ(f.height, m.height);
}

INSTANTIATE_TEST_SUITE_P(Boards, EveryMode, ::testing::ValuesIn(all_modes()),
                         [](const ::testing::TestParamInfo<ModeRef>& p) {
                             return p.param.board + "_" + (p.param.vesa ? "vesa" : "bios") + std::to_string(p.param.number);
                         });

}  // namespace
}  // namespace pc::test
