// The chip-set models: locked extension registers, registers with side
// effects, the chips' own BIOS calls and bank routines, the read-only ROM
// and a board's registers in its ROM window, start-address units, and the
// state that a saved display keeps.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "pc/core/far_call.h"
#include "pc/video/board.h"
#include "pc/video/chipset.h"
#include "pc/video/state.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

// Boots one board after another and checks what sets its chip apart, using the ports, BIOS calls
// and far routines that a program would use. Most checks go through a pair of helpers that put an
// index in one port and the data in the next. The lock suite runs one sequence over many chips,
// with the key for each given as a function in its case. The order of accesses matters throughout,
// because a mode set, and on some chips even a read, changes which register answers.
uint8_t read_reg(uint16_t port, uint8_t index) {
    out8(port, index);
    return in8(static_cast<uint16_t>(port + 1));
}

void write_reg(uint16_t port, uint8_t index, uint8_t value) {
    out8(port, index);
    out8(static_cast<uint16_t>(port + 1), value);
}

struct LockCase {
    const char* board;
    uint16_t port;        // index port of the locked register
    uint8_t index;
    uint8_t closed_read;  // what it reads while locked
    // The keys differ in port, value and number of steps, so each case brings its own function; a
    // lambda without captures converts to this pointer.
    void (*unlock)();
};

class Locks : public ::testing::TestWithParam<LockCase> {};

// Closed, a write is ignored and the register reads its closed value; the
// key opens it; a mode set closes it again.
TEST_P(Locks, KeyOpensAndModeSetCloses) {
    const LockCase c = GetParam();
    boot_board(c.board);
    write_reg(c.port, c.index, 0x05);
    EXPECT_EQ(read_reg(c.port, c.index), c.closed_read);
    c.unlock();
    EXPECT_EQ(read_reg(c.port, c.index), 0x00) << "the write while closed went nowhere";
    write_reg(c.port, c.index, 0x05);
    EXPECT_EQ(read_reg(c.port, c.index), 0x05);
    call10(0x0003);
    // Where the closed value is 0, it is the 0x05 read just before that makes this prove a lock
    // and not merely an empty register.
    EXPECT_EQ(read_reg(c.port, c.index), c.closed_read);
}

// Tests are named by board alone, so a board can have only one case in this suite.
std::string lock_name(const ::testing::TestParamInfo<LockCase>& info) { return info.param.board; }

INSTANTIATE_TEST_SUITE_P(
    Chips, Locks,
    ::testing::Values(LockCase{"s3", 0x3D4, 0x35, 0x00, [] { write_reg(0x3D4, 0x38, 0x48); }},
                      LockCase{"ncr", 0x3C4, 0x18, 0x00, [] { write_reg(0x3C4, 0x05, 0x01); }},
                      LockCase{"paradise", 0x3CE, 0x09, 0xFF, [] { write_reg(0x3CE, 0x0F, 0x05); }},
                      LockCase{"wd90c", 0x3D4, 0x2B, 0xFF, [] { write_reg(0x3D4, 0x29, 0x85); }},
                      LockCase{"qvision", 0x3CE, 0x45, 0xFF, [] { write_reg(0x3CE, 0x0F, 0x05); }},
                      LockCase{"video7", 0x3C4, 0xF6, 0x00, [] { write_reg(0x3C4, 0x06, 0xEA); }},
                      LockCase{"headland", 0x3C4, 0xFC, 0x00, [] { write_reg(0x3C4, 0x06, 0xEA); }},
                      LockCase{"acumos", 0x3CE, 0x09, 0xFF, [] { write_reg(0x3C4, 0x06, 0x12); }},
                      LockCase{"aheada", 0x3CE, 0x0D, 0x00, [] { write_reg(0x3CE, 0x0F, 0x20); }},
                      LockCase{"chipstech", 0x3D6, 0x10, 0xFF,
                               [] {
                                   out8(0x103, 0x80);  // ignored outside set-up mode
                                   EXPECT_EQ(in8(0x103), 0xFF);
                                   // 0x18 at port 46E8h enters set-up mode and 0x08 leaves it;
                                   // only the write to 103h between them opens the registers.
                                   out8(0x46E8, 0x18);
                                   out8(0x103, 0x80);
                                   out8(0x46E8, 0x08);
                               }}),
    lock_name);

TEST(Chips, TridentVersionReadSwitchesToTheNewRegisterSet) {
    boot_board("tri88cs");
    write_reg(0x3C4, 0x0B, 0x00);  // old set
    write_reg(0x3C4, 0x0E, 0x11);
    // Index 0Eh stands for two registers, and this read both returns the version and selects the
    // new one. Writing 0Bh goes back to the old one, whose 0x11 must have survived the write of
    // 0x07.
    EXPECT_EQ(read_reg(0x3C4, 0x0B), 0x02);  // version; now the new set
    // The new register keeps the bank with bit 1 inverted, so bank 0 reads as 0x02.
    EXPECT_EQ(read_reg(0x3C4, 0x0E), 0x02) << "the new set's register holds bank 0 after a mode set";
    write_reg(0x3C4, 0x0E, 0x07);
    write_reg(0x3C4, 0x0B, 0x00);
    EXPECT_EQ(read_reg(0x3C4, 0x0E), 0x11);
    boot_board("tri88br");
    EXPECT_EQ(read_reg(0x3C4, 0x0B), 0x01);
    boot_board("tri89");
    EXPECT_EQ(read_reg(0x3C4, 0x0B), 0x04);
}

TEST(Chips, OwnPortsAndRomBytes) {
    boot_board("oak");
    out8(0x3DE, 0x11);
    EXPECT_EQ(in8(0x3DE), 0x71);
    EXPECT_EQ(read_reg(0x3DE, 0x0D) & 0x80, 0x80) << "512 KB";
    boot_board("atiold");
    EXPECT_EQ(read16(0xC000, 0x40), 0x3331);
    // This word in the ROM gives the index port that the next line uses.
    EXPECT_EQ(read16(0xC000, 0x10), 0x01CE);
    EXPECT_EQ(read_reg(0x1CE, 0xBB) & 0x20, 0x20);
    boot_board("genoa");
    // The ROM holds the signature's offset here, not the signature, so it has to be followed.
    const uint16_t at = read16(0xC000, 0x37);
    EXPECT_EQ(read32(linear(0xC000, at)), 0x42630B4Du);
    boot_board("vga");
    EXPECT_EQ(in8(0x3DE), 0xFF) << "undecoded on other boards";
    EXPECT_EQ(read16(0xC000, 0x40), 0);
}

TEST(Chips, BiosIdentificationCalls) {
    boot_board("everex");
    Regs r = call10(0x7000, 0);
    EXPECT_EQ(r.al(), 0x70);
    // The chip number is in the upper twelve bits of DX; the shift drops the lowest four.
    EXPECT_EQ(r.dx >> 4, 673);
    EXPECT_EQ(r.ch() >> 6, 1) << "512 KB";
    boot_board("video7");
    EXPECT_EQ(call10(0x6F00, 0).bx, 0x3756);
    EXPECT_EQ(call10(0x6F07).ah() & 0x7F, 4);
    boot_board("chipstech");
    r = call10(0x5F00, 0);
    EXPECT_EQ(r.al(), 0x5F);
    EXPECT_EQ(r.bh(), 4);
    boot_board("qvision");
    // DX goes in as 0xFFFF, so any other value shows that the BIOS answered; on the plain board
    // below it must come back unchanged.
    EXPECT_NE(call10(0xBF03, 0, 0, 0xFFFF).dx, 0xFFFF);
    r = call10(0xBF11);
    EXPECT_EQ(read8(r.es, r.di) >> 4, 3);
    boot_board("vga");  // none of them on a plain board
    EXPECT_EQ(call10(0x7000, 0).al(), 0x00);
    EXPECT_EQ(call10(0x6F00, 0).bx, 0);
    EXPECT_EQ(call10(0xBF03, 0, 0, 0xFFFF).dx, 0xFFFF);
}

// The byte at window offset 0 after selecting `bank` lands at pixel
// (bank * 64 KB) of a 640-wide 256-colour screen.
void expect_lands_in_bank(uint32_t bank) {
    write8(0xA000, 0, 0x77);
    const Frame f = scan();
    // Holds only for a screen of 640 one-byte pixels a row: bank 4 starts at byte 262144, which is
    // column 384 of row 409.
    const uint32_t at = bank << 16;
    EXPECT_NE(pixel(f, static_cast<int>(at % 640), static_cast<int>(at / 640)), pixel(f, 0, 0)) << "bank " << bank;
}

TEST(Chips, EverexBankRoutineFromTheBios) {
    boot_board("everex");
    call10(0x0070, 0x16);  // 640x480x256
    // The bank helper computes its pixel for this width, so the test stops if the mode was not
    // set.
    ASSERT_EQ(current_mode().width, 640);
    const Regs where = call10(0x7000, 4);
    Regs r;
    r.dx = 4;
    // The BIOS returned the routine's address in ES:DI; the routine itself takes the bank in DX.
    ASSERT_TRUE(far_call(FarPtr{where.di, where.es}, r));
    expect_lands_in_bank(4);
}

TEST(Chips, Video7BankCallInGraphicsModes) {
    boot_board("video7");
    call10(0x6F05, 0x67);  // 640x480x256
    ASSERT_EQ(current_mode().width, 640);
    // AH is 05h and AL is 3. In a graphics mode this BIOS takes the number as a bank; in text mode
    // the same function selects a page, recorded at 40:62h.
    call10(0x0503);
    expect_lands_in_bank(3);
    call10(0x0003);
    call10(0x0501);  // text mode: a display page, not a bank
    EXPECT_EQ(read8(0x0040, 0x62), 1);
}

TEST(Chips, RomIsReadOnlyAndTheHgsHostInterfaceAnswersInIt) {
    boot_board("vga");
    const uint8_t before = read8(0xC000, 0x7E00);
    write8(0xC000, 0x7E00, 0x5A);
    EXPECT_EQ(read8(0xC000, 0x7E00), before);
    // write_rom changes the ROM from the test's side, which an ordinary memory write cannot do.
    write_rom(0x7E00, std::vector<uint8_t>{0x5A});
    EXPECT_EQ(read8(0xC000, 0x7E00), 0x5A);
    boot_board("hgs");
    write16(0xC000, 0x7E00, 0x0700);
    EXPECT_EQ(read16(0xC000, 0x7E00), 0x0700);
    write16(0xC000, 0x7E00, 0x1C00);
    EXPECT_EQ(read16(0xC000, 0x7000), 0x1C00);
    EXPECT_EQ(read8(0xC000, 0x0000), 0x55) << "the rest is ROM";
}

TEST(Chips, FarRoutinesAndInterruptVectors) {
    reset_memory();
    // A static can be used in the lambda without a capture.
    static int calls = 0;
    register_far_routine(FarPtr{0x10, 0xC000}, [](Regs& r) {
        ++calls;
        r.ax = 0x1234;
    });
    Regs r;
    EXPECT_TRUE(far_call(FarPtr{0x10, 0xC000}, r));
    EXPECT_EQ(r.ax, 0x1234);
    // A routine answers only at its exact address; one byte further there is nothing to call.
    EXPECT_FALSE(far_call(FarPtr{0x11, 0xC000}, r));
    EXPECT_FALSE(software_interrupt(0x7F, r)) << "null vector";
    set_vector(0x7F, FarPtr{0x10, 0xC000});
    EXPECT_TRUE(software_interrupt(0x7F, r));
    // One direct call and one through the vector; the failed attempts must not have run the
    // routine.
    EXPECT_EQ(calls, 2);
    // Also drops the registered routine, so it does not stay behind for later tests.
    reset_memory();
    EXPECT_FALSE(far_call(FarPtr{0x10, 0xC000}, r));
}

TEST(Chips, StartAddressUnits) {
    struct Case {
        const char* board;
        uint16_t mode;
        uint32_t bytes_per_unit;
    };
    for (Case c : {Case{"atiold", 0x62, 8}, Case{"ts3000", 0x2E, 8}, Case{"et4000", 0x2E, 4}, Case{"oak", 0x53, 4}}) {
        boot_board(c.board);
        call10(c.mode);
        // A start of 640 units shows row `bytes_per_unit` at the top.
        write8(0xA000, static_cast<uint16_t>(c.bytes_per_unit * 640), 0x55);
        // Low byte 0x80 and high byte 0x02 make a start of 0x0280, or 640. At 8 bytes a unit that
        // is byte 5120, where the pixel was written; with another unit the top row would be blank
        // and its first two pixels equal.
        write_reg(0x3D4, 0x0D, 0x80);
        write_reg(0x3D4, 0x0C, 0x02);
        const Frame f = scan();
        EXPECT_NE(pixel(f, 0, 0), pixel(f, 1, 0)) << c.board;
    }
}

TEST(Chips, S3PackedModeKeepsTheLeftPixelInTheLowNibble) {
    boot_board("s3");
    call10(0x006C);
    ASSERT_EQ(current_mode().layout, Layout::Packed4);
    // Only the low nibble is set, so this chip lights pixel 0, while the board below lights pixel
    // 1 and leaves 0 and 2 alike.
    write8(0xA000, 0, 0x0F);
    const Frame f = scan();
    EXPECT_NE(pixel(f, 0, 0), pixel(f, 1, 0));
    EXPECT_EQ(pixel(f, 1, 0), pixel(f, 2, 0)) << "the right pixel is colour 0";
    boot_board("atiold");
    call10(0x0055);
    write8(0xA000, 0, 0x0F);
    const Frame g = scan();
    EXPECT_EQ(pixel(g, 0, 0), pixel(g, 2, 0)) << "other chips: the left pixel is the high nibble";
}

TEST(Chips, ChipRegistersAreKeptWithTheDisplayState) {
    boot_board("tri88cs");
    call10(0x005D);
    // Reading the version selects the new register set; without it the next write would miss the
    // bank register.
    read_reg(0x3C4, 0x0B);
    write_reg(0x3C4, 0x0E, 0x05 ^ 0x02);  // bank 5
    fill(0xA0000, 9, 16);
    const std::vector<uint8_t> state = save_display_state();
    // A second boot starts the board afresh, so what is found below must come from the saved
    // state.
    boot_board("tri88cs");
    ASSERT_TRUE(load_display_state(state));
    // The bytes were filled in through bank 5, so reading 9 here needs the bank as well as the
    // memory restored.
    EXPECT_EQ(read8(0xA0000), 9);
    // No version read comes first, so the choice of register set must have been saved too.
    EXPECT_EQ(read_reg(0x3C4, 0x0E), 0x07);
}

TEST(Chips, EveryProfileHasAPowerOfTwoMemoryAndAUniqueName) {
    std::set<std::string_view> names;
    for (const BoardProfile* b : board_profiles()) {
        EXPECT_TRUE(names.insert(b->name).second) << b->name;
        EXPECT_GE(b->memory_kb, 256u);
        // n & (n - 1) clears the lowest set bit: 512 gives 0, but 768 leaves 512.
        EXPECT_EQ(b->memory_kb & (b->memory_kb - 1), 0u) << b->name;
        EXPECT_EQ(chipset_for(b->chip).kind, b->chip) << b->name;
    }
}

}  // namespace
}  // namespace pc::test
