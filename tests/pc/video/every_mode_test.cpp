// Every mode of every board: set it, fill all the display memory it uses
// through the 64 KB window (selecting banks as a driver does), and read it
// back through the window. Catches bank decoding, granularity and memory
// sizing faults in any mode.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/video/board.h"
#include "pc/video/chipset.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

uint8_t pattern(uint32_t offset, int plane) {
    uint32_t v = offset * 2654435761u + static_cast<uint32_t>(plane) * 97u;
    return static_cast<uint8_t>(v >> 24);
}

// Bank selection: VESA window A in granularity units, or the chip BIOS's
// way to move its window (the board's bank routine); boards without either
// are driven through their registers by the viewer's chip-set tests, so
// here only their first bank is checked.
struct Banker {
    bool vesa = false;
    int granularity_kb = 64;
    bool chip = false;
    bool can_bank() const { return vesa || chip; }
    void select(uint32_t bank) const {
        if (vesa) call10(0x4F05, 0, 0, static_cast<uint16_t>(bank * 64 / static_cast<uint32_t>(granularity_kb)));
        else if (chip) chipset().set_window(0, bank << 16);
    }
};

struct ModeRef {
    std::string board;
    uint16_t number;
    enum Kind { Bios, Vesa, Chip } kind;
};

std::vector<ModeRef> all_modes() {
    std::vector<ModeRef> out;
    for (const BoardProfile* b : board_profiles()) {
        std::string name(b->name);
        for (uint16_t m : std::array<uint16_t, 3>{0x10, 0x12, 0x13}) out.push_back({name, m, ModeRef::Bios});
        for (const ModeSpec& m : b->extended_modes) {
            if (m.ext) out.push_back({name, m.ext, ModeRef::Chip});
            else out.push_back({name, m.bios, ModeRef::Bios});
        }
        for (const ModeSpec& m : b->vesa_modes) out.push_back({name, m.vesa, ModeRef::Vesa});
    }
    return out;
}

bool set(const ModeRef& ref) {
    switch (ref.kind) {
        case ModeRef::Vesa: return set_mode(ref.number, true);
        case ModeRef::Chip: return set_chip_mode(static_cast<uint8_t>(ref.number), false);
        default: return set_mode(ref.number, false);
    }
}

class EveryMode : public ::testing::TestWithParam<ModeRef> {};

TEST_P(EveryMode, DisplayMemoryRoundTripsThroughTheWindow) {
    const ModeRef& ref = GetParam();
    boot_board(ref.board);
    if (!set(ref)) {
        // Only EGA lacks standard modes.
        EXPECT_EQ(ref.board, "ega");
        EXPECT_TRUE(ref.number == 0x12 || ref.number == 0x13);
        return;
    }
    const ModeSpec& m = current_mode();
    Banker banker;
    banker.vesa = ref.kind == ModeRef::Vesa;
    banker.chip = chipset().set_window != nullptr;
    banker.granularity_kb = board().window_granularity_kb;
    const bool planar = m.layout == Layout::Planar4;
    const uint32_t bytes = static_cast<uint32_t>(m.pitch) * m.height;  // per plane when planar
    const uint32_t banks = banker.can_bank() ? (bytes + 0xFFFF) / 0x10000 : 1;
    const int planes = planar ? 4 : 1;

    std::vector<uint8_t> chunk;
    for (uint32_t bank = 0; bank < banks; ++bank) {
        banker.select(bank);
        uint32_t n = std::min<uint32_t>(0x10000, bytes - bank * 0x10000);  // first bank only without banking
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

std::string mode_name(const ::testing::TestParamInfo<ModeRef>& info) {
    static constexpr std::array<const char*, 3> kKinds{"bios", "vesa", "chip"};
    return info.param.board + "_" + kKinds[info.param.kind] + std::to_string(info.param.number);
}

INSTANTIATE_TEST_SUITE_P(Boards, EveryMode, ::testing::ValuesIn(all_modes()), mode_name);

}  // namespace
}  // namespace pc::test
