// The adapter model: the VGA register groups, the DAC, display memory and
// the bank windows. One global instance, `adapter`. Each register group has
// its own file (sequencer.cpp, graphics.cpp, crtc.cpp, attribute.cpp,
// dac.cpp, misc.cpp); chip sets add their registers through chipset.cpp.
//
// Display memory is one array in which plane p's byte at plane offset o is
// stored at 4 * o + p. Linear (chain-4) modes address that array byte by
// byte, so linear and planar views share the memory as on the hardware.
// Text modes keep characters and attributes as consecutive bytes (the
// odd/even split over planes 0 and 1 is not modelled).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/core/zeroed_memory.h"
#include "pc/video/board.h"

namespace pc {

// An index/data register group with writable-bit masks: bits outside the
// mask keep their value on writes (unimplemented registers read 0), so
// probes that write and read back see the chip's behaviour.
struct RegisterGroup {
    uint8_t index = 0;
    uint8_t index_mask = 0xFF;  // bits of the index port that are decoded
    std::array<uint8_t, 256> value{};
    std::array<uint8_t, 256> writable{};

    uint8_t read() const { return value[index]; }
    void write(uint8_t v) { set(index, v); }
    void set(uint8_t i, uint8_t v) {
        value[i] = static_cast<uint8_t>((value[i] & ~writable[i]) | (v & writable[i]));
    }
};

// Sequencer registers.
namespace seq {
constexpr uint8_t kReset = 0x00, kClocking = 0x01, kMapMask = 0x02, kCharMap = 0x03, kMemoryMode = 0x04;
constexpr uint8_t kChain4 = 0x08;       // memory mode: linear addressing over the planes
constexpr uint8_t kOddEvenOff = 0x04;   // memory mode: 1 = sequential (not odd/even)
}  // namespace seq

// Graphics controller registers.
namespace gc {
constexpr uint8_t kSetReset = 0x00, kEnableSetReset = 0x01, kColorCompare = 0x02, kDataRotate = 0x03,
                  kReadMap = 0x04, kMode = 0x05, kMisc = 0x06, kColorDontCare = 0x07, kBitMask = 0x08;
constexpr uint8_t kWriteModeBits = 0x03;  // mode register: write mode 0-3
constexpr uint8_t kReadMode1 = 0x08;      // mode register: colour compare reads
constexpr uint8_t kOddEven = 0x10;        // mode register: host odd/even addressing
constexpr uint8_t kShift256 = 0x40;       // mode register: 256-colour shift
constexpr uint8_t kGraphics = 0x01;       // misc register: graphics (not text)
constexpr uint8_t kMapShift = 2;          // misc register bits 2-3: memory map select
}  // namespace gc

// CRT controller registers.
namespace crtc {
constexpr uint8_t kStartHigh = 0x0C, kStartLow = 0x0D, kCursorHigh = 0x0E, kCursorLow = 0x0F,
                  kOffset = 0x13, kCursorStart = 0x0A, kCursorEnd = 0x0B, kUnderline = 0x14,
                  kModeControl = 0x17;
}  // namespace crtc

// Attribute controller registers.
namespace attr {
constexpr uint8_t kPaletteCount = 16;
constexpr uint8_t kModeControl = 0x10, kOverscan = 0x11, kPlaneEnable = 0x12, kPanning = 0x13,
                  kColorSelect = 0x14;
constexpr uint8_t kPaletteSource = 0x20;  // index port bit 5: display on (palette locked)
constexpr uint8_t kGraphicsMode = 0x01;   // mode control: graphics
constexpr uint8_t kP54Select = 0x80;      // mode control: colour select bits 4-5 from reg 0x14
}  // namespace attr

// Miscellaneous output register bits.
namespace misc {
constexpr uint8_t kColorIo = 0x01;  // CRTC at 0x3D4 (else 0x3B4), status at 0x3DA (else 0x3BA)
constexpr uint8_t kRamEnable = 0x02;
constexpr uint8_t kPageBit = 0x20;  // odd/even page select; a bank bit on several chips
}  // namespace misc

struct Dac {
    std::array<std::array<uint8_t, 3>, 256> rgb{};  // 6-bit components
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    uint8_t component = 0;  // 0..2 within the current entry
    bool reading = false;   // last index written was the read index (0x3C7)
    uint8_t pel_mask = 0xFF;
};

struct Adapter {
    RegisterGroup seq, gc, crtc, attr;
    RegisterGroup ext;            // the chip's own index/data register pair
    std::array<uint8_t, 8> chip_ports{};  // the chip's single ports, in descriptor order
    std::array<uint8_t, 8> chip_state{};  // chip latches beyond registers (each chip says which)
    bool attr_data_next = false;  // attribute flip-flop: next 0x3C0 write is data
    uint8_t attr_index = 0;       // attribute index port, including the palette-source bit
    uint8_t misc_output = 0;
    uint8_t feature = 0;
    Dac dac;
    ZeroedMemory vram;            // memory_kb * 1024 bytes, planes interleaved
    std::array<uint8_t, 4> latch{};
    uint32_t read_base = 0;       // bank window bases, in bytes of the mode's address space
    uint32_t write_base = 0;      // (per plane in planar modes)
    ModeSpec mode;                // layout and size set by the BIOS mode set
    uint16_t mode_number = 3;     // BIOS mode number, VESA number | kVesaFlag, chip number | kChipModeFlag
};

constexpr uint16_t kVesaFlag = 0x8000;      // in Adapter::mode_number: a VESA mode
constexpr uint16_t kChipModeFlag = 0x4000;  // in Adapter::mode_number: set by the chip's own call

extern Adapter adapter;

// Register group port handlers (one file each).
uint8_t sequencer_read_data();
void sequencer_write_data(uint8_t v);
uint8_t graphics_read_data();
void graphics_write_data(uint8_t v);
uint8_t crtc_read_data();
void crtc_write_data(uint8_t v);
uint8_t attribute_read(uint16_t port);
void attribute_write(uint8_t v);
uint8_t dac_read(uint16_t port);
void dac_write(uint16_t port, uint8_t v);
void misc_output_write(uint8_t v);
uint8_t input_status_1();  // also resets the attribute flip-flop
bool vertical_retrace();

// Planar and linear memory access through the window (graphics.cpp).
uint8_t memory_read(uint32_t address);   // address within the mode's address space
void memory_write(uint32_t address, uint8_t v);
bool memory_linear();  // chain-4 or odd/even: byte addressed
// Bytes of the mode's address space per byte of total display memory
// counted by a chip's bank registers: 1, or 4 in planar modes, whose
// addresses count bytes per plane.
uint32_t planar_divisor();

// CRT start address in bytes of display memory (per plane when planar).
uint32_t display_start_bytes();

// Resets all registers to their writable masks and power-on values for the
// active board, sizes display memory, and installs the display bus.
void reset_adapter();

// Palette helpers used by the BIOS and scanout.
uint8_t palette_register(int i);             // attribute register 0..15 (6 bits)
void set_palette_register(int i, uint8_t v);
uint8_t dac_index_for(uint8_t color);        // 16-colour index -> DAC index through the palette
uint8_t ega_component(uint8_t value, int c); // EGA rgbRGB value -> 6-bit component c (0 r,1 g,2 b)

}  // namespace pc
