/*
 * Saves the screen from its top-left corner, ignoring the margins, at a standard size looked up
 * from the mode. The size is chosen first because its extension is needed by the naming dialog.
 * One row area then serves either body: colour rows for ColoRIX, or one complete plane after
 * another for EGA Paint. Both bodies write their leading data directly and their rows through the
 * shared buffer, which is emptied at the end.
 */
#include "viewer/writers/colorix_writer.h"

#include <algorithm>
#include <array>

#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr uint8_t kPaletteType = 0xAF;
// Wider than the 1024 pixels of the widest standard screen, so this is the size reserved for each
// of them.
constexpr std::size_t kRowArea = 1250;
constexpr uint16_t kEgaPaintLines = 480;  // the tallest mode offered EGA Paint
constexpr std::array<int16_t, 4> kEgaPaintPlanes = {0, 2, 1, 3};

// The first matching row wins, so heights must ascend and a row tied to one width must stand
// before the general row of the same height.
struct StandardRow {
    uint16_t up_to;     // mode heights up to this one
    uint16_t width360;  // only for a mode this wide (0: any)
    StandardScreen screen;
};

constexpr std::array<StandardRow, 4> kStandard16 = {{
    {350, 0, {"SCR", 640, 350}},
    {480, 0, {"SCP", 640, 480}},
    {600, 0, {"SCG", 800, 600}},
    {UINT16_MAX, 0, {"SCU", 1024, 768}},
}};

constexpr std::array<StandardRow, 8> kStandard256 = {{
    {200, 0, {"SCI", 320, 200}},
    {350, 0, {"SCW", 640, 350}},
    {400, 0, {"SCL", 640, 400}},
    {480, 360, {"SCQ", 360, 480}},
    {480, 0, {"SCF", 640, 480}},
    {540, 0, {"SCY", 720, 540}},
    {600, 0, {"SCN", 800, 600}},
    {UINT16_MAX, 0, {"SCO", 1024, 768}},
}};

// Numbers are low byte first, so a width of 640 is stored as 0x80 0x02. The last byte stays 0.
std::array<uint8_t, kHeaderSize> rix_header(const StandardScreen& s) {
    std::array<uint8_t, kHeaderSize> h{'R', 'I', 'X', '3'};
    put_le16(h, 4, s.width);
    put_le16(h, 6, s.height);
    h[8] = kPaletteType;
    return h;
}

// Buffered rows; false at the first failed write.
bool put_row(std::span<const uint8_t> bytes) { return buffered_write(bytes, 0, kColorixWriteLimit) >= 0; }

// Only screens 640 pixels wide get here, giving 80 bytes a row. The plane loop is the outer one,
// so at 480 lines each plane fills 38400 consecutive bytes.
bool write_ega_paint_body(const StandardScreen& s, std::span<uint8_t> row) {
    if (write_output(ega_register_values()) < 0) return false;
    const auto bytes = row.first(s.width / 8u);
    for (const int16_t plane : kEgaPaintPlanes) {
        for (uint16_t y = 0; y < s.height; ++y) {
            read_plane_bytes(y, bytes, 0, s.width, plane);
            if (!put_row(bytes)) return false;
        }
    }
    return true;
}

bool write_colorix_body(const StandardScreen& s, std::span<uint8_t> row) {
    // These writes bypass the row buffer, so they must be finished before the first put_row for
    // the file to keep its order.
    if (write_output(rix_header(s)) < 0 || write_output(six_bit_palette(settings.color256 ? 256 : 16)) < 0) return false;
    // A 16-colour row is four planes of width / 8 bytes: 640 pixels take 4 * 80 = 320, which is
    // width / 2.
    const auto bytes = row.first(settings.color256 ? s.width : s.width / 2u);
    for (uint16_t y = 0; y < s.height; ++y) {
        if (settings.color256) {
            read_screen_pixels(y, 0, ALONG_ROW, s.width, bytes);
        } else {
            read_all_plane_bytes(y, bytes, 0, s.width);
        }
        if (!put_row(bytes)) return false;
    }
    return true;
}

}  // namespace

// For 256 colours, a 360x480 mode gives SCQ, while 640x480 fails that row's width test and falls
// through to SCF. The last row of each table accepts any height, so 1280x1024 is saved as SCO,
// 1024x768.
StandardScreen standard_screen(bool color256, uint16_t mode_width, uint16_t mode_height) {
    const std::span<const StandardRow> table = color256 ? std::span<const StandardRow>(kStandard256)
                                                        : std::span<const StandardRow>(kStandard16);
    for (const StandardRow& row : table) {
        if (mode_height <= row.up_to && (row.width360 == 0 || row.width360 == mode_width)) return row.screen;
    }
    return table.back().screen;
}

int16_t write_colorix(std::span<char> name) {
    if (!begin_palette_save(name.data())) return 0;
    // The packed 16-colour layout cannot be read plane by plane.
    if (!settings.color256 && surface.packed16) {
        refuse_save(name.data());
        return 0;
    }
    const StandardScreen screen =
        standard_screen(settings.color256 != 0, screen_mode.screen_width, screen_mode.screen_height);
    if (!begin_save(name, screen.extension, kColorixBufferRequest)) return 0;
    bool ega_paint = false;
    // The height limit also fixes the width: both 16-colour standard screens up to 480 lines are
    // 640 wide.
    if (!settings.color256 && screen_mode.screen_height <= kEgaPaintLines) {
        const auto row = static_cast<int16_t>(message_row() + 3);
        ega_paint = ask_yes_no(row, 0, "Do you want an EGA Paint file?  ").key == 'Y';
    }
    const WorkArea<uint8_t> row(std::max<std::size_t>(kRowArea, screen.width));
    if (row.get() == nullptr) {
        writer_end(WRITE_NO_MEMORY, name.data());
        return 0;
    }
    write_and_end(name.data(), ega_paint ? "EGA Paint" : "ColoRix", [&] {
        const bool whole = ega_paint ? write_ega_paint_body(screen, row.span()) : write_colorix_body(screen, row.span());
        // A failed body skips the final flush; either failure is reported as a full disk.
        if (!whole || buffered_write({}, 1, kColorixWriteLimit) < 0) return WRITE_DISK_FULL;
        return WRITE_SAVED;
    });
    return 0;
}

}  // namespace kavo
