// A VESA BIOS that a test describes freely, for the odd cases a real BIOS
// may present: any mode list (also one with no end mark), modes with or
// without extended information, odd depths and memory models, a long OEM
// string, a block without its signature. It runs on a plain VGA board
// ("oddvesa") through the board's BIOS hook; its blocks live in
// conventional memory at segment 0x9800.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/video/board.h"

namespace pc::test {

struct OddMode {
    uint16_t number = 0;
    uint16_t width = 0, height = 0;
    uint8_t bits = 8;
    uint8_t model = 4;             // 3 planar, 4 packed, 6 direct
    bool extended = true;          // attribute bit 1: resolution data present
    bool supported = true;         // attribute bits 0, 3, 4
    uint8_t red_position = 16;
    uint16_t bytes_per_line = 0;
    uint8_t planes = 1;
    uint8_t granularity_kb = 64;
    uint8_t window_a = 7, window_b = 0;
};

struct OddVesa {
    bool answers = true;               // 4F00h reports success
    std::string signature = "VESA";
    uint16_t version = 0x0102;
    uint16_t memory_blocks = 16;       // 64 KB units
    std::string oem = "Odd BIOS";      // written as given, NUL after it
    std::vector<uint16_t> list;        // mode numbers in the list
    bool end_mark = true;              // 0xFFFF after them
    std::vector<OddMode> modes;        // what 4F01h knows
};

inline OddVesa& odd_vesa() {
    static OddVesa v;
    return v;
}

namespace odd_detail {

constexpr uint16_t kSegment = 0x9800;
constexpr uint16_t kOem = 0x0000, kList = 0x1000;

inline bool bios(Regs& r) {
    const OddVesa& v = odd_vesa();
    if (r.ax == 0x4F00) {
        if (!v.answers) return true;
        const uint32_t at = linear(r.es, r.di);
        fill(at, 0, 256);
        for (size_t i = 0; i < 4 && i < v.signature.size(); ++i) write8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(v.signature[i]));
        write16(at + 4, v.version);
        write_far(at + 6, FarPtr{kOem, kSegment});
        write_far(at + 0x0E, FarPtr{kList, kSegment});
        write16(at + 0x12, v.memory_blocks);
        for (size_t i = 0; i < v.oem.size(); ++i) write8(linear(kSegment, static_cast<uint16_t>(kOem + i)), static_cast<uint8_t>(v.oem[i]));
        write8(linear(kSegment, static_cast<uint16_t>(kOem + v.oem.size())), 0);
        uint16_t off = kList;
        for (uint16_t n : v.list) {
            write16(linear(kSegment, off), n);
            off = static_cast<uint16_t>(off + 2);
        }
        if (v.end_mark) write16(linear(kSegment, off), 0xFFFF);
        r.ax = 0x004F;
        return true;
    }
    if (r.ax == 0x4F01) {
        for (const OddMode& m : v.modes) {
            if (m.number != r.cx) continue;
            const uint32_t at = linear(r.es, r.di);
            fill(at, 0, 256);
            uint16_t attributes = (m.supported ? 0x19 : 0x18) | (m.extended ? 0x02 : 0x00);
            write16(at, attributes);
            write8(at + 2, m.window_a);
            write8(at + 3, m.window_b);
            write16(at + 4, m.granularity_kb);
            write16(at + 0x10, m.bytes_per_line);
            write16(at + 0x12, m.width);
            write16(at + 0x14, m.height);
            write8(at + 0x18, m.planes);
            write8(at + 0x19, m.bits);
            write8(at + 0x1B, m.model);
            write8(at + 0x20, m.red_position);
            r.ax = 0x004F;
            return true;
        }
        r.ax = 0x014F;
        return true;
    }
    return false;
}

}  // namespace odd_detail

// Registers the "oddvesa" board and resets its description.
inline void use_odd_vesa(OddVesa v = {}) {
    static const BoardProfile profile{
        .name = "oddvesa",
        .description = "a VGA whose VESA BIOS a test describes",
        .rom_id = "Odd VESA BIOS",
        .bios_call = odd_detail::bios,
    };
    add_board_profile(profile);
    odd_vesa() = std::move(v);
}

}  // namespace pc::test
