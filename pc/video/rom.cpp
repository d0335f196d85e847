// The video ROM image: signature, identification text, VESA strings and
// mode list, the static functionality table, the two fonts and the chip's
// own bytes. Once written it is read-only.
#include "pc/video/rom.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "pc/video/board.h"
#include "pc/video/chipset.h"
#include "pc/video/rom_font.h"

namespace pc::rom {
namespace {

void put_bytes(uint16_t off, std::string_view s) {
    write_rom(off, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void put_byte(uint16_t off, uint8_t v) { write_rom(off, std::span(&v, 1)); }

void put_word(uint16_t off, uint16_t v) {
    put_byte(off, static_cast<uint8_t>(v));
    put_byte(static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

void put_string(uint16_t off, std::string_view s, size_t room) {
    s = s.substr(0, room - 1);
    put_bytes(off, s);
    put_byte(static_cast<uint16_t>(off + s.size()), 0);
}

// Static functionality table: modes supported (bit n of byte 0 = mode n,
// byte 1 = modes 8-15, byte 2 bits 0-3 = modes 10h-13h), scan lines,
// character blocks and the function bits a VGA BIOS reports.
void put_functionality(const BoardProfile& b) {
    std::array<uint8_t, 16> t{};
    t[0] = 0xFF;
    t[1] = 0xE0;                      // modes 0Dh, 0Eh, 0Fh
    t[2] = b.vga ? 0x0F : 0x01;       // 10h, 11h, 12h, 13h (EGA: 10h only)
    t[7] = b.vga ? 0x07 : 0x02;       // 200, 350, 400 scan lines
    t[8] = b.vga ? 8 : 4;             // character blocks
    t[9] = 2;                         // active blocks
    t[10] = b.vga ? 0xFF : 0x01;      // misc functions
    t[11] = b.vga ? 0x0E : 0x00;
    write_rom(kFunctionality, t);
}

}  // namespace

void write_image() {
    const BoardProfile& b = board();
    const std::vector<uint8_t> blank(kSize, 0);
    write_rom(0, blank);
    put_byte(0, 0x55);
    put_byte(1, 0xAA);
    put_byte(2, static_cast<uint8_t>(kSize / 512));
    put_byte(3, 0xCB);  // RETF where an init entry would be
    put_string(0x001E, "IBM", 4);
    put_string(kIdText, b.rom_id, 0xA0);
    if (b.vesa_version) {
        put_string(kOemString, b.oem_string, 0x40);
        put_string(kVendorName, "kavo virtual PC", 0x20);
        put_string(kProductName, b.name, 0x20);
        put_string(kProductRevision, "1.0", 0x20);
        uint16_t off = kModeList;
        for (const ModeSpec& m : b.vesa_modes) {
            put_word(off, m.vesa);
            off = static_cast<uint16_t>(off + 2);
        }
        put_word(off, 0xFFFF);
    }
    put_functionality(b);
    write_rom(kFont8x8, rom_font_8x8);
    write_rom(kFont8x16, rom_font_8x16);
    for (const RomBytes& r : chipset().rom) put_bytes(r.offset, r.bytes);
    protect_rom(nullptr);
}

}  // namespace pc::rom
