// Palette animation: the picture's colours move down one palette index per
// step while random colours (DAC) or raw register numbers (EGA registers)
// move in from the top; index 0 always shows black.
//
// The rotation buffer lives in DOS memory, so that a step loads the palette
// with one BIOS call straight from it:
//   DAC use        512 entries of 3 bytes (6-bit values; 8-bit for the
//                  8514/A): the picture's colours, then random ones. A step
//                  loads the 256 entries from the block start into DAC
//                  entries 0 to 255 (the adapter's palette).
//   register use   32 bytes: 0, the sixteen registers, 0 to 14. Register r
//                  (1 to 15) takes byte block start + r; the 17-byte table a
//                  step loads is put together at kRegisterTable.
#include <algorithm>
#include <array>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/core/regs.h"
#include "pc/services/timer.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/readers/show_file.h"
#include "viewer/viewing/palette_commands.h"

namespace kavo {

namespace {

constexpr uint16_t kBufferBytes = 1536;
constexpr uint16_t kDacEntries = 512;
constexpr uint16_t kShownEntries = 256;
constexpr uint16_t kRegisterBytes = 32;
constexpr uint16_t kRegisterTable = 64;      // offset of the BIOS register table
constexpr uint8_t kOverscan = 16;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr int16_t kSlowest = 0x7FFF;

// Small linear congruential generator for the random colours, seeded from
// the tick count: a headless run (virtual clock) gives the same colours
// every time.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint8_t next_byte() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<uint8_t>(state_ >> 16);
    }

private:
    uint32_t state_;
};

// Waits for the start of a vertical retrace: while one is in progress, then
// until the next begins. Every poll lets the machine idle.
void wait_retrace_start() {
    while (pc::in8(kInputStatus) & kVerticalRetrace) pc::host().idle(pc::Idle::Time);
    while (!(pc::in8(kInputStatus) & kVerticalRetrace)) pc::host().idle(pc::Idle::Time);
}

// The 1536-byte rotation buffer, given back when the animation ends.
class RotationBuffer {
public:
    RotationBuffer() : block_(kBufferBytes) {}
    bool held() const { return block_.segment() != 0; }
    uint16_t segment() const { return block_.segment(); }
    uint8_t get(uint16_t offset) const { return pc::read8(segment(), offset); }
    void set(uint16_t offset, uint8_t value) const { pc::write8(segment(), offset, value); }

private:
    FarBlock block_;
};

// Sets all sixteen palette registers and the overscan (int 10h AX=1002h)
// from a 17-byte table that the buffer holds at kRegisterTable.
void load_registers(const RotationBuffer& buffer, const std::array<uint8_t, 17>& registers) {
    for (uint16_t r = 0; r < registers.size(); ++r) buffer.set(static_cast<uint16_t>(kRegisterTable + r), registers[r]);
    pc::Regs regs;
    regs.ax = 0x1002;
    regs.es = buffer.segment();
    regs.dx = kRegisterTable;
    pc::int10(regs);
}

// DAC entries 0 to 255 from the buffer (int 10h AX=1012h).
void load_dac_from(const RotationBuffer& buffer, uint16_t offset) {
    pc::Regs r;
    r.ax = 0x1012;
    r.bx = 0;
    r.cx = kShownEntries;
    r.es = buffer.segment();
    r.dx = offset;
    pc::int10(r);
}

// DAC-ready values: 8-bit components shifted right by `shift`.
void fill_dac_use(const RotationBuffer& buffer, int shift) {
    const uint16_t colors = std::min<uint16_t>(image_header.color_count, kShownEntries);
    Random random(pc::ticks());
    for (uint16_t i = 0; i < kDacEntries; ++i) {
        Rgb c{random.next_byte(), random.next_byte(), random.next_byte()};
        if (i < colors) c = palette_state.current_palette[i];
        const auto offset = static_cast<uint16_t>(3 * i);
        buffer.set(offset, static_cast<uint8_t>(c.red >> shift));
        buffer.set(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(c.green >> shift));
        buffer.set(static_cast<uint16_t>(offset + 2), static_cast<uint8_t>(c.blue >> shift));
    }
}

void fill_register_use(const RotationBuffer& buffer, const std::array<uint8_t, 17>& registers) {
    buffer.set(0, 0);
    for (uint16_t i = 0; i < 16; ++i) buffer.set(static_cast<uint16_t>(1 + i), registers[i]);
    for (uint16_t i = 0; i < 15; ++i) buffer.set(static_cast<uint16_t>(17 + i), static_cast<uint8_t>(i));
}

// The animation's own state from step to step.
struct Rotation {
    bool dac = true;
    int shift = 2;         // DAC use: 8-bit colours to 6-bit values (none for the 8514/A)
    uint16_t block = 0;    // DAC use: entry; register use: byte
    uint16_t counter = 0;  // steps since the block start was last put back to 0
    std::array<uint8_t, 3> saved{};
};

// Moves the block start on and prepares what the next load shows.
void advance(Rotation& rot, const RotationBuffer& buffer) {
    const uint16_t period = rot.dac ? kShownEntries : 16;
    if (rot.counter == period) {
        rot.counter = 0;
        rot.block = 0;
    } else {
        ++rot.block;
    }
    if (rot.dac) {
        // The first entry shown is black for the time of the load.
        const auto offset = static_cast<uint16_t>(3 * rot.block);
        for (uint16_t k = 0; k < 3; ++k) {
            rot.saved[k] = buffer.get(static_cast<uint16_t>(offset + k));
            buffer.set(static_cast<uint16_t>(offset + k), 0);
        }
        return;
    }
    auto& regs = palette_state.ega_registers;
    regs[0] = 0;
    regs[kOverscan] = 0;
    for (uint16_t r = 1; r < 16; ++r) regs[r] = buffer.get(static_cast<uint16_t>(rot.block + r));
}

// The 256 entries shown from the block start, as 8-bit colours.
ColorMap shown_colors(const Rotation& rot, const RotationBuffer& buffer) {
    ColorMap colors{};
    for (uint16_t i = 0; i < kShownEntries; ++i) {
        const auto offset = static_cast<uint16_t>(3 * (rot.block + i));
        colors[i] = {static_cast<uint8_t>(buffer.get(offset) << rot.shift),
                     static_cast<uint8_t>(buffer.get(static_cast<uint16_t>(offset + 1)) << rot.shift),
                     static_cast<uint8_t>(buffer.get(static_cast<uint16_t>(offset + 2)) << rot.shift)};
    }
    return colors;
}

void load_step(Rotation& rot, const RotationBuffer& buffer) {
    if (rot.dac) {
        const auto offset = static_cast<uint16_t>(3 * rot.block);
        if (surface.adapter_interface) {
            ai_load_palette(shown_colors(rot, buffer));
        } else {
            load_dac_from(buffer, offset);
        }
        for (uint16_t k = 0; k < 3; ++k) buffer.set(static_cast<uint16_t>(offset + k), rot.saved[k]);
    } else {
        palette_state.register_palette = 1;
        load_registers(buffer, palette_state.ega_registers);
    }
}

// Enter: the colours on the screen become the picture's palette.
void keep_shown_colors(const Rotation& rot, const RotationBuffer& buffer) {
    ColorMap& palette = palette_state.current_palette;
    if (rot.dac) {
        palette = shown_colors(rot, buffer);
        palette[0] = {};
        return;
    }
    // The registers shown stay in ega_registers; the palette follows them,
    // so that a file written next carries these colours.
    for (std::size_t i = 0; i < 16; ++i) palette[i] = ega_to_rgb(palette_state.ega_registers[i]);
}

int16_t faster(int16_t speed, int16_t by) { return static_cast<int16_t>(std::max(1, speed - by)); }
int16_t slower(int16_t speed, int16_t by) { return static_cast<int16_t>(std::min<int>(kSlowest, speed + by)); }

// Drops one key (both bytes of an extended key).
void drop_key() {
    if (read_key_byte() == 0) read_key_byte();
}

enum class KeyAction { Go, Keep, Escape };

// Reads a waiting key from the keyboard (not the mouse) and acts on it.
KeyAction take_key(int16_t& speed) {
    if (!key_byte_available()) return KeyAction::Go;
    switch (read_key_byte()) {
    case KEY_ENTER: return KeyAction::Keep;
    case KEY_ESCAPE: return KeyAction::Escape;
    case KEY_SPACE: drop_key(); break;
    case 0:
        switch (read_key_byte()) {
        case SCAN_UP: speed = faster(speed, 1); break;
        case SCAN_PGUP: speed = faster(speed, 10); break;
        case SCAN_DOWN: speed = slower(speed, 1); break;
        case SCAN_PGDN: speed = slower(speed, 10); break;
        default: break;
        }
        break;
    default: break;
    }
    return KeyAction::Go;
}

uint32_t seconds_since(uint32_t start) {
    return (pc::seconds_of_day() + kSecondsPerDay - start) % kSecondsPerDay;
}

}  // namespace

int16_t animate_palette(int32_t seconds, int16_t speed) {
    const uint32_t start = pc::seconds_of_day();
    RotationBuffer buffer;
    if (!buffer.held()) return NO_MEMORY;

    PaletteState& ps = palette_state;
    Rotation rot;
    rot.dac = screen_mode.dac_palette != 0;
    rot.shift = surface.adapter_interface ? 0 : 2;
    const std::array<uint8_t, 17> picture_registers = ps.ega_registers;

    // Pixel values 0 to 15 address DAC entries (register use: registers) 0
    // to 15. The BIOS takes the table from the buffer, before the rotation
    // fills it.
    for (uint8_t r = 0; r < 16; ++r) ps.ega_registers[r] = r;
    ps.ega_registers[kOverscan] = 0;
    load_registers(buffer, ps.ega_registers);

    if (rot.dac) {
        fill_dac_use(buffer, rot.shift);
    } else {
        fill_register_use(buffer, picture_registers);
    }

    KeyAction action = KeyAction::Go;
    while (action == KeyAction::Go) {
        advance(rot, buffer);
        if (seconds > 0 && seconds_since(start) > static_cast<uint32_t>(seconds)) break;
        for (int16_t i = 0; i < speed; ++i) wait_retrace_start();
        load_step(rot, buffer);
        ++rot.counter;
        action = take_key(speed);
    }
    // The colours shown stay on the screen. Unless Enter kept them, the
    // picture keeps its own palette for the next load, registers included.
    if (action == KeyAction::Keep) keep_shown_colors(rot, buffer);
    if (action != KeyAction::Keep || rot.dac) ps.ega_registers = picture_registers;
    return action == KeyAction::Escape ? ANIMATION_ESCAPE : 0;
}

}  // namespace kavo
