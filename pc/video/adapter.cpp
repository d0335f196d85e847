// The adapter instance, its power-on state and the display bus that maps
// A0000-BFFFF onto display memory through the memory map select and the
// bank windows.
#include "pc/video/adapter.h"

#include <algorithm>

#include "pc/core/address_space.h"
#include "pc/video/chipset.h"
#include "pc/video/window.h"

namespace pc {

Adapter adapter;

namespace {

// Writable bits of the standard VGA registers; everything else reads 0.
constexpr std::array<uint8_t, 5> kSeqWritable{0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::array<uint8_t, 9> kGcWritable{0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
constexpr uint8_t kCrtcRegisters = 0x19;
constexpr std::array<uint8_t, 0x15> kAttrWritable{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                                  0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xEF, 0xFF, 0x3F, 0x0F, 0x0F};

template <size_t N>
void load_writable(RegisterGroup& g, const std::array<uint8_t, N>& masks) {
    g = RegisterGroup{};
    std::copy(masks.begin(), masks.end(), g.writable.begin());
}

}  // namespace

WindowMap window_map() {
    switch ((adapter.gc.value[gc::kMisc] >> gc::kMapShift) & 3) {
        case 0: return {0x00000, 0x20000};
        case 1: return {0x00000, 0x10000};
        case 2: return {0x10000, 0x08000};
        default: return {0x18000, 0x08000};
    }
}

namespace {

class BoardBus final : public DisplayBus {
public:
    uint8_t read(uint32_t offset) override {
        auto m = window_map();
        if (offset - m.start >= m.size) return 0xFF;
        return memory_read(adapter.read_base + (offset - m.start));
    }
    void write(uint32_t offset, uint8_t value) override {
        auto m = window_map();
        if (offset - m.start >= m.size) return;
        memory_write(adapter.write_base + (offset - m.start), value);
    }
    // One pointer serves reads and writes, so runs exist only where both
    // windows show the same memory and it is byte addressed.
    uint8_t* run(uint32_t offset, size_t len) override {
        if (!memory_linear() || adapter.read_base != adapter.write_base || len == 0) return nullptr;
        auto m = window_map();
        uint32_t local = offset - m.start;
        if (local >= m.size || len > m.size - local) return nullptr;
        size_t address = adapter.write_base + local;
        if (address + len > adapter.vram.size()) return nullptr;
        return adapter.vram.data() + address;
    }
};
BoardBus g_bus;

}  // namespace

void reset_adapter() {
    const BoardProfile& b = board();
    load_writable(adapter.seq, kSeqWritable);
    load_writable(adapter.gc, kGcWritable);
    adapter.crtc = RegisterGroup{};
    std::fill_n(adapter.crtc.writable.begin(), kCrtcRegisters, uint8_t{0xFF});
    load_writable(adapter.attr, kAttrWritable);
    adapter.attr.index_mask = 0x1F;
    adapter.ext = RegisterGroup{};
    adapter.attr_data_next = false;
    adapter.attr_index = attr::kPaletteSource;
    adapter.misc_output = 0x67;
    adapter.feature = 0;
    adapter.dac = Dac{};
    adapter.vram = ZeroedMemory(static_cast<size_t>(b.memory_kb) * 1024);
    adapter.latch = {};
    adapter.read_base = adapter.write_base = 0;
    adapter.mode = ModeSpec{};
    adapter.mode_number = 0xFF;
    reset_chip_registers();
    install_display_bus(&g_bus);
}

}  // namespace pc
