// Register behaviour that detection probes and drivers rely on.
#include <gtest/gtest.h>

#include "pc/core/host.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

uint8_t crtc_probe(uint8_t index, uint8_t value) {
    out8(0x3D4, index);
    out8(0x3D5, value);
    return in8(0x3D5);
}

TEST(Ports, Et4000ExtendedRegistersExistOnlyOnThatChip) {
    boot_board("default");
    EXPECT_EQ(crtc_probe(0x33, 1), 1);
    EXPECT_EQ(crtc_probe(0x33, 0), 0);
    out8(0x3D4, 0x37);
    EXPECT_EQ(in8(0x3D5) & 0x08, 0x08);  // 1 MB fitted
    out8(0x3CD, 0x5A);
    EXPECT_EQ(in8(0x3CD), 0x5A);
    boot_board("vga");
    EXPECT_EQ(crtc_probe(0x33, 1), 0);
    EXPECT_EQ(in8(0x3CD), 0xFF);
    EXPECT_EQ(in8(0x3DE), 0xFF);
}

TEST(Ports, RegistersKeepOnlyTheirWritableBits) {
    boot_board("vga");
    out8(0x3C4, 0x02);
    out8(0x3C5, 0xFF);
    EXPECT_EQ(in8(0x3C5), 0x0F);  // map mask: four planes
    out8(0x3CE, 0x0F);
    out8(0x3CF, 0x20);
    EXPECT_EQ(in8(0x3CF), 0x00);  // no such graphics register on a plain VGA
}

TEST(Ports, AttributeFlipFlopResetsOnStatusRead) {
    boot_board("vga");
    (void)in8(0x3DA);
    out8(0x3C0, 0x03);  // index 3 (palette source off)
    out8(0x3C0, 0x2A);  // data
    (void)in8(0x3DA);
    out8(0x3C0, 0x23);
    EXPECT_EQ(in8(0x3C1), 0x2A);
    out8(0x3C0, 0x20);  // display back on
}

TEST(Ports, RetraceBitChangesEvenWhenTheClockStandsStill) {
    boot_board("vga");
    // The quiet test host's clock only moves when the program idles.
    uint8_t first = in8(0x3DA) & 0x08;
    bool changed = false;
    for (int i = 0; i < 1000 && !changed; ++i) changed = (in8(0x3DA) & 0x08) != first;
    EXPECT_TRUE(changed);
}

TEST(Ports, RetraceFollowsTheClock) {
    boot_board("vga");
    int in_retrace = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        host().idle(Idle::Time);  // moves the quiet host's clock
        in_retrace += (in8(0x3DA) & 0x08) != 0;
    }
    EXPECT_GT(in_retrace, 0);
    EXPECT_LT(in_retrace, 500);
}

}  // namespace
}  // namespace pc::test
