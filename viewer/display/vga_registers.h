// The standard VGA register pairs that the display code programs, with the
// registers it uses by name. Writing a register means its index to the
// index port, then the value to the data port just above it.
#pragma once
#include <cstdint>

#include "pc/video/ports.h"

namespace kavo::vga {

constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kCrtIndex = 0x3D4;

// Sequencer.
constexpr uint8_t kMapMask = 2;
constexpr uint8_t kAllPlanes = 0x0F;

// Graphics controller.
constexpr uint8_t kSetResetEnable = 1;
constexpr uint8_t kDataRotate = 3;
constexpr uint8_t kReadMapSelect = 4;
constexpr uint8_t kGraphicsMode = 5;  // write mode in bits 0-1
constexpr uint8_t kBitMask = 8;
constexpr uint8_t kWriteMode2 = 2;

// CRT controller.
constexpr uint8_t kStartAddressHigh = 0x0C;
constexpr uint8_t kStartAddressLow = 0x0D;

inline void write_register(uint16_t index_port, uint8_t index, uint8_t value) {
    pc::out8(index_port, index);
    pc::out8(static_cast<uint16_t>(index_port + 1), value);
}

inline uint8_t read_register(uint16_t index_port, uint8_t index) {
    pc::out8(index_port, index);
    return pc::in8(static_cast<uint16_t>(index_port + 1));
}

}  // namespace kavo::vga
