// Video BIOS services: DAC blocks, VESA information blocks, information
// functions, mode set effects on memory and the BIOS data area.
#include <gtest/gtest.h>

#include <string>

#include "pc/video/board.h"
#include "pc/video/rom_font.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

// Calls the video BIOS through call10 and checks what comes back in registers, in buffers in
// segment kBuf, through the DAC ports and on the scanned-out picture. Each test boots its own
// board first, so nothing carries over from one to the next. The parameterised suites run one
// sequence over several boards, with the expected values taken from the board's profile or from
// the case table. Buffers are often filled with 0xEE beforehand, so that a byte the BIOS should
// not touch can be recognised.
constexpr uint16_t kBuf = 0x3000;

TEST(Dac, Function1017ReturnsWhat1012Loaded) {
    boot_board("default");
    call10(0x0013);
    std::vector<uint8_t> block(40 * 3);
    // The mask keeps values within the six bits of a DAC component, so they can come back
    // unchanged; the pattern starts 3, 10, 17, so swapped components would show.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 7 + 3) & 63);
    copy_in(linear(kBuf, 0), block);
    // The arguments after AX are BX, CX, DX and ES: first entry 200, 40 entries, data at kBuf:0.
    call10(0x1012, 200, 40, 0, kBuf);
    // Three spare bytes leave room for one entry too many, which would overwrite the 0xEE checked
    // below.
    std::vector<uint8_t> back(block.size() + 3, 0xEE);
    copy_in(linear(kBuf, 0x400), back);
    call10(0x1017, 200, 40, 0x400, kBuf);
    copy_out(linear(kBuf, 0x400), back);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), back.begin()));
    EXPECT_EQ(back[block.size()], 0xEE) << "1017h wrote past CX entries";
    // The same entries through the ports.
    out8(0x3C7, 201);
    // Entry 201 is the second one loaded, so its components are block[3] to block[5], or 24, 31
    // and 38; the fourth read gives 45, the red of entry 202.
    EXPECT_EQ(in8(0x3C9), block[3]);
    EXPECT_EQ(in8(0x3C9), block[4]);
    EXPECT_EQ(in8(0x3C9), block[5]);
    EXPECT_EQ(in8(0x3C9), block[6]);  // moved on to entry 202
}

TEST(Dac, PortsLoadSixBitComponentsAndAdvance) {
    boot_board("vga");
    out8(0x3C8, 10);
    // Three values complete entry 10, with 0xFF cut to 0x3F. The fourth is already the red of
    // entry 11, and it must be visible before green and blue follow.
    for (uint8_t v : std::array<uint8_t, 4>{0xFF, 0x01, 0x20, 0x3F}) out8(0x3C9, v);
    Regs r = call10(0x1015, 10);
    EXPECT_EQ(r.dh(), 0x3F);
    EXPECT_EQ(r.ch(), 0x01);
    EXPECT_EQ(r.cl(), 0x20);
    EXPECT_EQ(call10(0x1015, 11).dh(), 0x3F);
    // Two BIOS reads came in between, so they must leave the port's mode as the program set it.
    EXPECT_EQ(in8(0x3C7) & 3, 0);  // write mode
}

// Reads a NUL-terminated string behind a far pointer.
std::string far_string(uint32_t pointer_at) {
    FarPtr p = read_far(pointer_at);
    std::string s;
    // The limit of 256 characters ends the loop when the terminator is missing.
    for (uint32_t a = p.addr(); read8(a) && s.size() < 256; ++a) s.push_back(static_cast<char>(read8(a)));
    return s;
}

class VesaBlocks : public ::testing::TestWithParam<const char*> {};

TEST_P(VesaBlocks, InfoAndModeInfoDescribeTheProfile) {
    boot_board(GetParam());
    const BoardProfile& b = board();
    fill(linear(kBuf, 0), 0xEE, 1024);
    Regs r = call10(0x4F00, 0, 0, 0, kBuf, 0);
    ASSERT_EQ(r.ax, 0x004F);
    uint32_t info = linear(kBuf, 0);
    EXPECT_EQ(read8(info), 'V');
    EXPECT_EQ(read8(info + 3), 'A');
    EXPECT_EQ(read16(info + 4), b.vesa_version);
    EXPECT_EQ(read16(info + 0x12), b.memory_kb / 64);
    EXPECT_EQ(far_string(info + 6), b.oem_string);
    EXPECT_EQ(read8(info + 256), 0xEE) << "a VBE 1 block is 256 bytes";

    FarPtr list = read_far(info + 0x0E);
    size_t n = 0;
    for (uint32_t a = list.addr(); read16(a) != 0xFFFF; a += 2, ++n) {
        // Stops a list without its 0xFFFF end mark before the index below runs past the profile's
        // modes.
        ASSERT_LT(n, b.vesa_modes.size());
        const ModeSpec& m = b.vesa_modes[n];
        uint16_t mode = read16(a);
        EXPECT_EQ(mode, m.vesa);
        // The mode block goes to offset 0x200, clear of the 256-byte information block at 0.
        Regs mi = call10(0x4F01, 0, mode, 0, kBuf, 0x200);
        ASSERT_EQ(mi.ax, 0x004F) << std::hex << mode;
        uint32_t blk = linear(kBuf, 0x200);
        EXPECT_EQ(read16(blk) & 0x19, 0x19) << "supported, colour, graphics";
        EXPECT_EQ(read8(blk + 2), b.window_a_attributes);
        EXPECT_EQ(read8(blk + 3), b.window_b_attributes);
        EXPECT_EQ(read8(blk + 4), b.window_granularity_kb);
        EXPECT_EQ(read16(blk + 0x10), m.pitch);
        EXPECT_EQ(read16(blk + 0x12), m.width);
        EXPECT_EQ(read16(blk + 0x14), m.height);
        uint8_t planes = read8(blk + 0x18), bits = read8(blk + 0x19), model = read8(blk + 0x1B);
        switch (m.layout) {
            // Three bytes are folded into one decimal number: 4 planes, 4 bits and memory model 3
            // give 443, while 1 plane, 4 bits and model 4 give 144.
            case Layout::Planar4: EXPECT_EQ(planes * 100 + bits * 10 + model, 443); break;
            case Layout::Packed4: EXPECT_EQ(planes * 100 + bits * 10 + model, 144); break;
            case Layout::Bits8: EXPECT_EQ(bits, 8); EXPECT_EQ(model, 4); break;
            case Layout::Bits15: EXPECT_EQ(bits, 15); EXPECT_EQ(model, 6); break;
            case Layout::Bits16: EXPECT_EQ(bits, 16); EXPECT_EQ(model, 6); break;
            // Offset 0x20 holds the bit position of red; 16 puts it in the third byte, after blue
            // and green.
            case Layout::Bits24: EXPECT_EQ(bits, 24); EXPECT_EQ(read8(blk + 0x20), 16); break;
            case Layout::Bits32: EXPECT_EQ(bits, 32); EXPECT_EQ(read8(blk + 0x20), 16); break;
            case Layout::Text: ADD_FAILURE() << "text mode in the VESA list"; break;
        }
        // Every listed mode can be set and scans out at its size.
        ASSERT_EQ(call10(0x4F02, mode).ax, 0x004F);
        EXPECT_EQ(call10(0x4F03).bx, mode);
        Frame f = scan();
        EXPECT_EQ(f.width, m.width);
        EXPECT_EQ(f.height, m.height);
    }
    // The loop proves only that the entries present are right; the count shows that none is left
    // out.
    EXPECT_EQ(n, b.vesa_modes.size());
    // 0x1FF is in no list here. AL = 4Fh says the function exists, AH = 01h that it failed.
    EXPECT_EQ(call10(0x4F01, 0, 0x1FF, 0, kBuf, 0).ax, 0x014F);
}

INSTANTIATE_TEST_SUITE_P(Boards, VesaBlocks, ::testing::Values("default", "vesa"));

TEST(Vesa, Vbe2BlockOnlyWhenAskedFor) {
    boot_board("vesa");
    fill(linear(kBuf, 0), 0xEE, 1024);
    // The caller asks for the longer block by placing this signature in the buffer before the
    // call; the block then ends at 512 bytes instead of 256.
    copy_in(linear(kBuf, 0), std::vector<uint8_t>{'V', 'B', 'E', '2'});
    ASSERT_EQ(call10(0x4F00, 0, 0, 0, kBuf, 0).ax, 0x004F);
    EXPECT_EQ(read16(linear(kBuf, 4)), 0x0200);
    EXPECT_EQ(far_string(linear(kBuf, 0x16)), "kavo virtual PC");
    EXPECT_EQ(read8(linear(kBuf, 512)), 0xEE);
}

TEST(Vesa, AbsentWithoutAVesaBios) {
    for (const char* name : {"et4000", "vga", "ega"}) {
        boot_board(name);
        // A BIOS without these functions leaves AX as it was, which is how a program detects their
        // absence.
        EXPECT_EQ(call10(0x4F00, 0, 0, 0, kBuf, 0).ax, 0x4F00) << name;
        EXPECT_EQ(call10(0x4F02, 0x101).ax, 0x4F02) << name;
    }
}

struct ModeCase {
    const char* board;
    uint8_t mode;
    bool exists;
    int width, height;
};

class BiosModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BiosModes, SetModeGivesTheSizeOrIsIgnored) {
    const ModeCase c = GetParam();
    boot_board(c.board);
    // The mode is one byte, so AH stays 0 and the call is function 00h, set mode.
    call10(c.mode);
    Frame f = scan();
    if (c.exists) {
        EXPECT_EQ(call10(0x0F00).al(), c.mode);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
    } else {
        // An ignored request leaves the board in mode 3, where it was after booting.
        EXPECT_EQ(call10(0x0F00).al(), 0x03);
        EXPECT_TRUE(text_mode_active());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BiosModes,
    ::testing::Values(ModeCase{"default", 0x29, true, 800, 600}, ModeCase{"default", 0x2D, true, 640, 350},
                      ModeCase{"default", 0x2F, true, 640, 400}, ModeCase{"default", 0x30, true, 800, 600},
                      ModeCase{"default", 0x37, true, 1024, 768}, ModeCase{"et4000", 0x38, true, 1024, 768},
                      ModeCase{"vga", 0x10, true, 640, 350}, ModeCase{"vga", 0x2E, false, 0, 0},
                      ModeCase{"ega", 0x10, true, 640, 350}, ModeCase{"ega", 0x12, false, 0, 0},
                      ModeCase{"ega", 0x13, false, 0, 0}));

TEST(Bios, ModeSetClearsMemoryAndSetsFontAndCharacterHeight) {
    boot_board("default");
    call10(0x0013);
    write8(0xA0000 + 100, 0x55);
    EXPECT_EQ(read16(0x0040, 0x0085), 8);
    FarPtr font = vector(0x43);
    // The step of 97 is no multiple of the character height, so the samples fall on different rows
    // of the glyphs; 2048 bytes are 256 characters of 8 rows.
    for (uint32_t i = 0; i < 2048; i += 97) EXPECT_EQ(read8(font.addr() + i), rom_font_8x8[i]);
    call10(0x0093);  // bit 7: keep memory
    EXPECT_EQ(read8(0xA0000 + 100), 0x55);
    call10(0x0012);
    EXPECT_EQ(read16(0x0040, 0x0085), 16);
    font = vector(0x43);
    for (uint32_t i = 0; i < 4096; i += 101) EXPECT_EQ(read8(font.addr() + i), rom_font_8x16[i]);
    // Mode 13h is set again without bit 7, so the byte that survived 93h must now be gone.
    call10(0x0013);
    EXPECT_EQ(read8(0xA0000 + 100), 0x00);
}

TEST(Bios, FunctionalityTableSaysWhichModesExist) {
    boot_board("vga");
    Regs r = call10(0x1B00, 0, 0, 0, kBuf, 0);
    ASSERT_EQ(r.al(), 0x1B);
    FarPtr table = read_far(linear(kBuf, 0));
    // Byte 2 has one bit for each of modes 10h to 17h, so bits 2 and 3 are the two looked for.
    EXPECT_EQ(read8(table.addr() + 2) & 0x0C, 0x0C);  // modes 12h and 13h
    EXPECT_EQ(read8(linear(kBuf, 4)), 0x03);          // current mode
    boot_board("ega");
    EXPECT_EQ(call10(0x1B00, 0, 0, 0, kBuf, 0).al(), 0x00);  // not a VGA
    // Function 12h with BL = 10h answers BH = 0 for a colour display and BL = 3 for 256 KB.
    r = call10(0x1200, 0x0010);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(r.bl(), 3);
}

TEST(Bios, PaletteRegistersThrough1002AndCursor) {
    boot_board("default");
    std::array<uint8_t, 17> regs{};
    // Each register gets a value of its own: register 5 holds 63 - 5 = 58, and the seventeenth
    // byte, the border colour read by 1008h, holds 63 - 16 = 47.
    for (int i = 0; i < 17; ++i) regs[i] = static_cast<uint8_t>(63 - i);
    copy_in(linear(kBuf, 0), regs);
    call10(0x1002, 0, 0, 0, kBuf);
    EXPECT_EQ(call10(0x1007, 0x0005).bh(), 58);
    EXPECT_EQ(call10(0x1008).bh(), 47);
    call10(0x0100, 0, 0x0607);
    // DX holds the row in its high byte and the column in its low byte: row 10, column 20.
    call10(0x0200, 0, 0, 0x0A14);
    Regs r = call10(0x0300);
    EXPECT_EQ(r.dx, 0x0A14);
    EXPECT_EQ(r.cx, 0x0607);
}

}  // namespace
}  // namespace pc::test
