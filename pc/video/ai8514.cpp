// The 8514/A adapter model and its adapter interface functions.
#include "pc/video/ai8514.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/core/far_call.h"
#include "pc/video/board.h"
#include "pc/video/rom.h"

namespace pc {
namespace {

// Runs a display separate from the VGA's: callers fetch a table of far pointers through an
// interrupt, then call its functions with a parameter block at ES:DI. Opening picks the screen
// size, initialising allows transfers, begin_block records a rectangle, and chain moves its pixels
// in pieces of the caller's choosing. All of them share one global adapter, whose memory and
// palette the scanout turns into RGB. install_adapter_interface has to run first, because it
// allocates the display memory that the rest index.
constexpr int kPitch = 1024;
constexpr int kLines = 1024;                 // 1 MB of display memory
constexpr uint16_t kStateSize = 0x0200;      // bytes the interface asks for its state
constexpr uint16_t kStackSize = 0x0400;
constexpr uint16_t kInterruptEntry = rom::kAdapterArea;             // int 7Fh
constexpr uint16_t kTable = rom::kAdapterArea + 0x0100;             // 64 far pointers
// The 64 pointers of 4 bytes fill 0100h bytes, so the table ends exactly where these bytes begin.
constexpr uint16_t kFunctions = rom::kAdapterArea + 0x0200;         // one byte per function

// Progress of one block, kept between chain calls. The next position follows from done alone, so
// clipped pixels have to be counted too.
struct Transfer {
    bool active = false;
    bool write = false;
    int x = 0, y = 0, width = 0, height = 0;
    size_t done = 0;  // pixels moved so far
};

struct Adapter8514 {
    bool open = false;
    bool initialised = false;
    // Both are 0 until the first successful open, so pixel_at rejects every position before that.
    int width = 0, height = 0;
    std::vector<uint8_t> memory;
    std::array<std::array<uint8_t, 3>, 256> palette{};  // red, green, blue, 8 bits
    Transfer transfer;
};

Adapter8514 g_adapter;

uint32_t block(const Regs& r) { return linear(r.es, r.di); }

void query_state(Regs& r) {
    write16(block(r) + ai::kStateBytes, kStateSize);
    write16(block(r) + ai::kStateBytes + 2, kStackSize);
}

void open(Regs& r) {
    const uint32_t b = block(r);
    const uint8_t mode = read8(b + ai::kOpenMode);
    // A refused mode leaves an adapter that is already open as it was.
    if (mode > 1) {
        write8(b + ai::kOpenStatus, 1);
        return;
    }
    g_adapter.open = true;
    // Opening again also drops the initialised state and any running block, so init has to follow
    // before pixels move.
    g_adapter.initialised = false;
    g_adapter.width = mode == 0 ? 1024 : 640;
    g_adapter.height = mode == 0 ? 768 : 480;
    g_adapter.transfer = {};
    // Clears all 1024 lines, not just the visible part; the palette is kept either way.
    if (!(read8(b + ai::kOpenFlags) & 1)) std::fill(g_adapter.memory.begin(), g_adapter.memory.end(), uint8_t{0});
    write8(b + ai::kOpenStatus, 0);
}

void init(Regs& r) {
    // The segment is only tested for being nonzero; nothing is written to the buffer.
    if (g_adapter.open && read16(block(r) + ai::kInitSegment) != 0) g_adapter.initialised = true;
}

// Memory and palette survive, so a later open with flag bit 0 set shows the old picture again.
void close(Regs&) {
    g_adapter.open = false;
    g_adapter.initialised = false;
    g_adapter.transfer = {};
}

void load_palette(Regs& r) {
    if (!g_adapter.open) return;
    const uint32_t b = block(r);
    const uint16_t first = read16(b + ai::kPaletteFirst);
    const uint16_t count = read16(b + ai::kPaletteCount);
    const uint32_t data = read_far(b + ai::kPaletteData).addr();
    // Stops at entry 255 instead of wrapping: first 250 with count 10 loads six entries.
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
        const uint32_t e = data + 4 * i;
        g_adapter.palette[first + i] = {read8(e), read8(e + 2), read8(e + 1)};  // sent as red, blue, green
    }
}

// A block that may not run is still recorded, as inactive, so that following chain calls do
// nothing instead of continuing the previous block.
void begin_block(Regs& r, bool write) {
    const uint32_t b = block(r);
    Transfer t;
    t.active = g_adapter.open && g_adapter.initialised && read16(b + ai::kBlockFormat) == ai::kFormat8;
    t.write = write;
    t.width = read16(b + ai::kBlockWidth);
    t.height = read16(b + ai::kBlockHeight);
    // Signed, so a block can start left of or above the screen: FFFEh is -2, and the first two
    // columns are clipped.
    t.x = static_cast<int16_t>(read16(b + ai::kBlockX));
    t.y = static_cast<int16_t>(read16(b + ai::kBlockY));
    g_adapter.transfer = t;
}

// Clips to the open mode's size, while rows stay kPitch bytes apart in both modes: pixel (0, 1) is
// at byte 1024 even when the screen is 640 wide.
uint8_t* pixel_at(int x, int y) {
    if (x < 0 || y < 0 || x >= g_adapter.width || y >= g_adapter.height) return nullptr;
    return &g_adapter.memory[static_cast<size_t>(y) * kPitch + static_cast<size_t>(x)];
}

// Moves the next `length` pixels of the block between memory at `data` and
// the display; pixels outside the screen are dropped (read as 0).
void chain(Regs& r) {
    Transfer& t = g_adapter.transfer;
    if (!t.active || t.width <= 0) return;
    const uint32_t b = block(r);
    const uint32_t data = read_far(b + ai::kChainData).addr();
    const uint16_t length = read16(b + ai::kChainLength);
    const size_t total = static_cast<size_t>(t.width) * static_cast<size_t>(std::max(t.height, 0));
    // Ends at the chain length or the end of the block, whichever comes first; surplus bytes are
    // ignored.
    for (uint32_t i = 0; i < length && t.done < total; ++i, ++t.done) {
        // A chain may end in the middle of a row. With width 100 and done 250, the next pixel is
        // column 50 of row 2.
        const int x = t.x + static_cast<int>(t.done % static_cast<size_t>(t.width));
        const int y = t.y + static_cast<int>(t.done / static_cast<size_t>(t.width));
        uint8_t* p = pixel_at(x, y);
        if (t.write) {
            // The source byte is used up even when its pixel is clipped, which keeps later pixels
            // in their columns.
            if (p) *p = read8(data + i);
        } else {
            write8(data + i, p ? *p : 0);
        }
    }
}

void entry_table(Regs& r) {
    if (r.ax != ai::kEntryTable) return;
    r.cx = rom::kSegment;
    r.dx = kTable;
    r.carry = false;
}

// Gives function N an address of its own: a RETF byte in ROM with F registered there, and table
// entry N pointing to it, offset first, low byte first.
template <uint8_t N, void (*F)(Regs&)>
void register_function() {
    const FarPtr at{static_cast<uint16_t>(kFunctions + N), rom::kSegment};
    register_far_routine(at, F);
    const uint8_t retf = 0xCB;
    write_rom(at.off, std::span(&retf, 1));
    std::array<uint8_t, 4> pointer{static_cast<uint8_t>(at.off), static_cast<uint8_t>(at.off >> 8),
                                   static_cast<uint8_t>(at.seg), static_cast<uint8_t>(at.seg >> 8)};
    write_rom(static_cast<uint32_t>(kTable + 4 * N), pointer);
}

void block_write(Regs& r) { begin_block(r, true); }
void block_read(Regs& r) { begin_block(r, false); }

}  // namespace

void install_adapter_interface() {
    g_adapter = Adapter8514{};
    g_adapter.memory.assign(static_cast<size_t>(kPitch) * kLines, 0);
    register_function<ai::kStateSize, query_state>();
    register_function<ai::kOpen, open>();
    register_function<ai::kInit, init>();
    register_function<ai::kClose, close>();
    register_function<ai::kLoadPalette, load_palette>();
    register_function<ai::kBlockWrite, block_write>();
    register_function<ai::kBlockRead, block_read>();
    register_function<ai::kChain, chain>();
    // Interrupts push the flags as well, so this entry needs IRET where the table functions use
    // RETF.
    const uint8_t iret = 0xCF;
    write_rom(kInterruptEntry, std::span(&iret, 1));
    const FarPtr entry{kInterruptEntry, rom::kSegment};
    register_far_routine(entry, entry_table);
    set_vector(ai::kVector, entry);
}

bool adapter_display_on() { return board().adapter_8514 && g_adapter.open; }

void scan_adapter_display(Frame& f) {
    f.width = g_adapter.width;
    f.height = g_adapter.height;
    f.rgb.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    // The palette is packed once as 0x00RRGGBB, leaving one lookup per pixel.
    std::array<uint32_t, 256> lut{};
    for (size_t i = 0; i < 256; ++i) {
        const auto& c = g_adapter.palette[i];
        lut[i] = (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
    }
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* src = &g_adapter.memory[static_cast<size_t>(y) * kPitch];
        uint32_t* out = &f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width)];
        for (int x = 0; x < f.width; ++x) out[x] = lut[src[x]];
    }
}

uint8_t adapter_pixel(int x, int y) {
    const uint8_t* p = adapter_display_on() ? pixel_at(x, y) : nullptr;
    return p ? *p : 0;
}

}  // namespace pc
