// The 8514/A adapter interface: found through interrupt 7Fh, opened,
// written and read back by bit blocks, shown while open.
#include "pc/video/ai8514.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/core/far_call.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

// Drives the adapter the way a program does: helpers fill a parameter block in emulated memory,
// look up the entry table through the interrupt and far-call an entry by number. A transfer takes
// two steps, block to announce the rectangle and chain to move its bytes through the data area.
// All calls share one block, so each helper rewrites the fields it needs before calling. Results
// are checked in the block, in the data area and on the scanned-out picture.
constexpr uint16_t kSeg = 0x2000;  // parameter blocks and data
constexpr uint16_t kBlock = 0x0000, kData = 0x0100;

class AdapterInterface : public ::testing::Test {
protected:
    void SetUp() override { boot_board("8514"); }

    FarPtr table() {
        Regs r;
        r.ax = ai::kEntryTable;
        // Carry starts set, so finding it clear proves that the handler cleared it.
        r.carry = true;
        EXPECT_TRUE(software_interrupt(ai::kVector, r));
        EXPECT_FALSE(r.carry);
        return FarPtr{r.dx, r.cx};
    }

    // Calls function n with the block at kSeg:kBlock.
    void call(uint8_t n) {
        // Table entries are four-byte far pointers, so function n sits 4n bytes in.
        const FarPtr entry = read_far(table().addr() + 4u * n);
        Regs r;
        r.es = kSeg;
        r.di = kBlock;
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(far_call(entry, r)) << "function " << int(n);
    }

    uint32_t at(uint16_t off) const { return linear(kSeg, off); }

    void open(uint8_t mode) {
        write16(at(kBlock), 3);
        write8(at(kBlock + ai::kOpenFlags), 0);
        write8(at(kBlock + ai::kOpenMode), mode);
        // The status starts nonzero, so a later 0 can only come from the call itself.
        write8(at(kBlock + ai::kOpenStatus), 0xEE);
        call(ai::kOpen);
    }

    void init() {
        write16(at(kBlock), 2);
        write16(at(kBlock + ai::kInitSegment), 0x3000);
        call(ai::kInit);
    }

    void block(uint8_t function, int x, int y, int w, int h) {
        // The leading word equals the size of the fields after it: five words make 10 here, a far
        // pointer and a word make 6 in chain.
        write16(at(kBlock), 10);
        write16(at(kBlock + ai::kBlockFormat), ai::kFormat8);
        write16(at(kBlock + ai::kBlockWidth), static_cast<uint16_t>(w));
        write16(at(kBlock + ai::kBlockHeight), static_cast<uint16_t>(h));
        write16(at(kBlock + ai::kBlockX), static_cast<uint16_t>(x));
        write16(at(kBlock + ai::kBlockY), static_cast<uint16_t>(y));
        call(function);
    }

    void chain(uint16_t length) {
        write16(at(kBlock), 6);
        write_far(at(kBlock + ai::kChainData), FarPtr{kData, kSeg});
        write16(at(kBlock + ai::kChainLength), length);
        call(ai::kChain);
    }
};

TEST_F(AdapterInterface, OpenWriteReadAndShow) {
    write16(at(kBlock), 4);
    call(ai::kStateSize);
    EXPECT_GT(read16(at(kBlock + ai::kStateBytes)), 0);
    open(0);
    EXPECT_EQ(read8(at(kBlock + ai::kOpenStatus)), 0);
    init();

    // Palette entry 9 = red 200, green 100, blue 50, sent as red, blue, green, 0.
    write16(at(kBlock), 10);
    write16(at(kBlock + ai::kPaletteFirst), 9);
    write16(at(kBlock + ai::kPaletteCount), 1);
    write_far(at(kBlock + ai::kPaletteData), FarPtr{kData, kSeg});
    copy_in(at(kData), std::vector<uint8_t>{200, 50, 100, 0});
    call(ai::kLoadPalette);

    // A 3x2 block at (1020, 766): the part past the screen's edge is dropped.
    copy_in(at(kData), std::vector<uint8_t>{9, 9, 9, 9, 9, 9});
    block(ai::kBlockWrite, 1021, 766, 3, 2);
    // Six pixels go in pieces of 4 and 2, so the first piece ends one pixel into the second row
    // and the next must resume there.
    chain(4);
    chain(2);
    const Frame f = scan();
    ASSERT_EQ(f.width, 1024);
    ASSERT_EQ(f.height, 768);
    EXPECT_EQ(pixel(f, 1021, 766), 0xC86432u);
    EXPECT_EQ(pixel(f, 1023, 767), 0xC86432u);
    EXPECT_EQ(pixel(f, 1020, 766), 0u);

    fill(at(kData), 0xEE, 8);
    // Columns 1022 to 1025 are asked for, but the screen ends at 1023: two pixels hold 9, and the
    // two beyond must come back as 0, not as the 0xEE filled in before.
    block(ai::kBlockRead, 1022, 767, 4, 1);
    chain(4);
    std::vector<uint8_t> back(4);
    copy_out(at(kData), back);
    EXPECT_EQ(back, (std::vector<uint8_t>{9, 9, 0, 0}));

    write16(at(kBlock), 0);
    call(ai::kClose);
    EXPECT_FALSE(adapter_display_on());
    EXPECT_EQ(scan().width, 640) << "the VGA's text screen again";
}

TEST_F(AdapterInterface, DrawingWaitsForInitialiseAndUnknownModesFail) {
    open(7);
    EXPECT_NE(read8(at(kBlock + ai::kOpenStatus)), 0);
    EXPECT_FALSE(adapter_display_on());
    open(1);
    ASSERT_TRUE(adapter_display_on());
    EXPECT_EQ(scan().width, 640);
    copy_in(at(kData), std::vector<uint8_t>{5});
    block(ai::kBlockWrite, 0, 0, 1, 1);
    chain(1);
    EXPECT_EQ(adapter_pixel(0, 0), 0) << "not initialised";
    init();
    block(ai::kBlockWrite, 0, 0, 1, 1);
    chain(1);
    EXPECT_EQ(adapter_pixel(0, 0), 5);
}

TEST(AdapterInterfaceAbsent, OtherBoardsHaveNoVector) {
    boot_board("vga");
    Regs r;
    r.ax = ai::kEntryTable;
    EXPECT_TRUE(vector(ai::kVector).null());
    EXPECT_FALSE(software_interrupt(ai::kVector, r));
}

}  // namespace
}  // namespace pc::test
