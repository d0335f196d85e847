// pcdemo: shows that the virtual PC's display works. For each mode kind the
// board offers (or those named on the command line: text ega planar
// planar-hi 256 256-hi packed 15 16 24 32) it sets the mode, draws a known
// pattern through the A000 window (switching banks as a driver does), and
// waits for a key (Esc ends). Headless:
//   pcdemo --headless --keys " " --snapshot out.png 256
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/common/run.h"
#include "pc/core/address_space.h"
#include "pc/services/keyboard.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"

#ifdef KAVO_HAVE_WINDOW
#include "host/window/window_host.h"
#endif

namespace {

struct DemoMode {
    const char* name;
    uint16_t number;
    bool vesa;
};

// Candidates in order; the first one the board has is used for each name.
constexpr DemoMode kModes[] = {
    {"text", 0x03, false},      {"ega", 0x10, false},      {"planar", 0x12, false},
    {"planar-hi", 0x29, false}, {"planar-hi", 0x104, true}, {"256", 0x13, false},
    {"256-hi", 0x38, false},    {"256-hi", 0x105, true},   {"packed", 0x12E, true},
    {"15", 0x110, true},        {"16", 0x111, true},       {"24", 0x112, true},
    {"32", 0x129, true},
};

pc::Regs bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = 0x2000;
    pc::int10(r);
    return r;
}

// Bank switching as a driver does it: VESA window A when the BIOS has it,
// else the ET-4000 segment register.
struct Banks {
    bool vesa = false;
    uint16_t granularity_kb = 64;
    int current = -1;

    void select(int bank) {
        if (bank == current) return;
        current = bank;
        if (vesa) bios(0x4F05, 0, 0, static_cast<uint16_t>(bank * 64 / granularity_kb));
        else pc::out8(0x3CD, static_cast<uint8_t>(bank * 0x11));
    }
};

Banks banks_for(const pc::ModeSpec& m, bool vesa) {
    Banks b;
    if (vesa && bios(0x4F01, 0, m.vesa).ax == 0x004F) {
        b.vesa = true;
        b.granularity_kb = pc::read16(pc::linear(0x2000, 4));
        if (b.granularity_kb == 0) b.granularity_kb = 64;
    }
    return b;
}

// Writes one row of bytes at a linear display offset through the window.
void put_bytes(Banks& banks, uint32_t offset, const std::vector<uint8_t>& row) {
    size_t done = 0;
    while (done < row.size()) {
        uint32_t at = offset + static_cast<uint32_t>(done);
        banks.select(static_cast<int>(at >> 16));
        size_t n = std::min<size_t>(row.size() - done, 0x10000 - (at & 0xFFFF));
        pc::copy_in(0xA0000 + (at & 0xFFFF), std::span(row).subspan(done, n));
        done += n;
    }
}

uint8_t colour16(int x, int y) { return static_cast<uint8_t>(((x / 40) + (y / 30)) & 15); }

void draw_text() {
    bios(0x0200, 0, 0, 0x0000);
    const char* title = " pcdemo: code page 437 with all 16 background colours ";
    for (int i = 0; title[i]; ++i) {
        bios(0x0200, 0, 0, static_cast<uint16_t>(i));
        bios(static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(title[i])), 0x1E, 1);
    }
    for (int c = 0; c < 256; ++c) {
        int row = 2 + c / 32, col = 8 + (c % 32) * 2;
        bios(0x0200, 0, 0, static_cast<uint16_t>((row << 8) | col));
        bios(static_cast<uint16_t>(0x0900 | c), static_cast<uint16_t>(((c / 16) << 4) | (15 - c % 16)), 1);
    }
}

void draw_planar(const pc::ModeSpec& m, Banks& banks) {
    pc::out16(0x3CE, 0x0205);  // write mode 2
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            uint32_t at = static_cast<uint32_t>(y) * m.pitch + static_cast<uint32_t>(x / 8);
            banks.select(static_cast<int>(at >> 16));
            pc::out16(0x3CE, static_cast<uint16_t>(((0x80 >> (x % 8)) << 8) | 0x08));
            uint32_t addr = 0xA0000 + (at & 0xFFFF);
            (void)pc::read8(addr);  // load the latches
            pc::write8(addr, (x == y) ? 15 : colour16(x, y));
        }
    }
    pc::out16(0x3CE, 0x0005);
    pc::out16(0x3CE, 0xFF08);
}

void draw_linear(const pc::ModeSpec& m, Banks& banks) {
    using L = pc::Layout;
    int bpp = m.layout == L::Bits15 || m.layout == L::Bits16 ? 2
              : m.layout == L::Bits24                         ? 3
              : m.layout == L::Bits32                         ? 4
                                                              : 1;
    std::vector<uint8_t> row;
    for (int y = 0; y < m.height; ++y) {
        row.assign(m.pitch, 0);
        for (int x = 0; x < m.width; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / m.width), g = static_cast<uint32_t>(y * 255 / m.height),
                     b = x == y ? 255u : 128u;
            size_t at = static_cast<size_t>(x) * static_cast<size_t>(bpp);
            switch (m.layout) {
                case L::Packed4:
                    row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>((x & 1) ? colour16(x, y) : colour16(x, y) << 4);
                    break;
                case L::Bits8: row[at] = static_cast<uint8_t>(x == y ? 15 : (x / 4 + y / 4) & 0xFF); break;
                case L::Bits15: {
                    auto w = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                    row[at] = static_cast<uint8_t>(w), row[at + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                case L::Bits16: {
                    auto w = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                    row[at] = static_cast<uint8_t>(w), row[at + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                default:  // 24 and 32 bits: blue, green, red
                    row[at] = static_cast<uint8_t>(b), row[at + 1] = static_cast<uint8_t>(g),
                    row[at + 2] = static_cast<uint8_t>(r);
                    break;
            }
        }
        put_bytes(banks, static_cast<uint32_t>(y) * m.pitch, row);
    }
}

// Sets and draws the first mode of that name the board has; false if none.
bool show(std::string_view name) {
    for (const DemoMode& d : kModes) {
        if (name != d.name) continue;
        if (!pc::set_mode(d.number, d.vesa)) continue;
        const pc::ModeSpec& m = pc::current_mode();
        Banks banks = banks_for(m, d.vesa);
        if (m.layout == pc::Layout::Text) draw_text();
        else if (m.layout == pc::Layout::Planar4) draw_planar(m, banks);
        else draw_linear(m, banks);
        return true;
    }
    return false;
}

int demo_main(int argc, char** argv) {
    std::vector<std::string_view> names;
    for (int i = 1; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty())
        for (const DemoMode& d : kModes)
            if (names.empty() || names.back() != d.name) names.emplace_back(d.name);
    for (std::string_view name : names) {
        if (!show(name)) continue;
        if ((pc::read_key() & 0xFF) == 27) break;
    }
    return 0;
}

#ifdef KAVO_HAVE_WINDOW
std::unique_ptr<pc::Host> open_window(const host::WindowOptions& options, std::string& error) {
    return host::open_window_host(options, error);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "pcdemo";
    info.usage = "pcdemo [text|ega|planar|planar-hi|256|256-hi|packed|15|16|24|32 ...]";
#ifdef KAVO_HAVE_WINDOW
    info.window = open_window;
#endif
    return host::run_program(argc, argv, demo_main, info);
}
