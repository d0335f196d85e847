// Snapshots: the text screen as UTF-8 lines and the scanout as PNG, read
// back with libpng.
#include "host/common/snapshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "pc/core/address_space.h"
#include "pc/machine.h"
#include "pc/video/bios.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("kavo-snapshot-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Memory is cleared before the video start, so nothing a previous test drew can show up in
        // a snapshot.
        pc::reset_memory();
        pc::MachineConfig config;
        std::string error;
        ASSERT_TRUE(pc::boot_video(config, error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Calls the video BIOS with the registers in the order AX, BX, CX, DX; those left out are
    // zero.
    static void bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
        pc::int10(r);
    }
    fs::path dir_;
};

TEST_F(Snapshot, TextScreenAsUtf8Lines) {
    // Function 02h places the cursor at row DH, column DL. Function 09h then writes CX copies of
    // the character in AL without moving the cursor, so each write needs its own placement.
    bios(0x0200, 0, 0, 0x0000);
    bios(0x0941, 0x0007, 2);  // "AA"
    bios(0x0200, 0, 0, 0x0002);
    bios(0x09C9, 0x0007, 1);  // box corner
    // Row 0x18 is 24 and column 0x4F is 79, the last cell of an 80 by 25 screen.
    bios(0x0200, 0, 0, 0x184F);
    bios(0x0901, 0x0007, 1);  // smiley in the last cell
    fs::path file = dir_ / "screen.txt";
    std::string error;
    ASSERT_TRUE(write_snapshot(file, error)) << error;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0].substr(0, 8), "AA\u2554   ");  // 8 bytes: the corner takes three
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\u263A");
}

TEST_F(Snapshot, PngAtTheModesResolution) {
    bios(0x0013);
    // Mode 13h has one byte per pixel, so this is column 7 of row 5, at offset 1607.
    pc::write8(0xA0000 + 5 * 320 + 7, 4);  // default colour 4: red (AA0000)
    // The capital extension shows that the format is chosen without regard to case.
    fs::path file = dir_ / "screen.PNG";
    std::string error;
    ASSERT_TRUE(write_snapshot(file, error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // Three bytes per pixel put the same point at byte 4821 of the decoded picture.
    const uint8_t* p = &pixels[(5 * 320 + 7) * 3];
    EXPECT_EQ(p[0], 0xAA);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(p[2], 0x00);
    EXPECT_EQ(pixels[0], 0);
}

// Three refusals: an unsupported extension, a folder that does not exist, and a text snapshot in a
// graphics mode. The empty folder at the end shows that none left a partial file.
TEST_F(Snapshot, RefusedCasesLeaveNoFile) {
    std::string error;
    EXPECT_FALSE(write_snapshot(dir_ / "screen.bmp", error));
    EXPECT_FALSE(write_snapshot(dir_ / "missing" / "screen.png", error));
    bios(0x0012);
    EXPECT_FALSE(write_snapshot(dir_ / "screen.txt", error));
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace host
