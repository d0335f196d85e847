/*
 * Asks the video BIOS through interrupt 10h what the board can do and turns the answers into mode
 * records. The calls that return a block put it at its own offset in one segment supplied by the
 * caller, and the code reads it back from there. The VESA information block must be fetched first,
 * because the version and the pointer to the mode numbers come out of it. Standard modes and then
 * VESA modes go into one list, which is sorted and printed with repeated pictures dropped.
 */
#include "chipseek/vesa_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"

namespace chipseek {
namespace {

// Offsets in the buffer block.
constexpr uint16_t kInfo = 0x0000;           // 4F00h: 260 bytes
constexpr uint16_t kModeInfo = 0x0110;       // 4F01h: 256 bytes
// The blocks must not overlap: the first ends at 0104h, below 0110h, and this one ends at 0250h,
// which is 592 bytes and fits the 608 bytes of 38 paragraphs.
constexpr uint16_t kFunctionality = 0x0210;  // 1B00h: 64 bytes
constexpr size_t kOemRoom = 80;              // the OEM string's buffer, NUL included

constexpr uint16_t kVesaOk = 0x004F;
constexpr uint16_t kRequiredAttributes = 0x19;  // supported, colour, graphics
constexpr uint16_t kExtendedInformation = 0x02;

struct Size {
    uint16_t width, height;
};

// Returns the registers as the BIOS left them; callers judge success from AX or AL. ES:DI carries
// the address of the block to fill.
pc::Regs call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t es, uint16_t di) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.es = es;
    r.di = di;
    pc::int10(r);
    return r;
}

ModeRecord standard(uint8_t kind, uint8_t dac, uint16_t ax, Size s, uint16_t colors, uint16_t bytes_per_line,
                    uint16_t lines, uint8_t planes, uint8_t banks) {
    ModeRecord m;
    m.kind = kind;
    m.dac = dac;
    m.ax = ax;
    m.width = s.width;
    m.height = s.height;
    m.colors = colors;
    m.bytes_per_line = bytes_per_line;
    m.lines = lines;
    m.granularity_kb = 64;
    m.planes = planes;
    m.banks = banks;
    m.window_a = 1;
    return m;
}

// Modes 12h and 13h when the functionality table lists them (a VGA), mode
// 10h on a VGA or an EGA.
void add_standard_modes(std::vector<ModeRecord>& list, uint16_t buffers) {
    bool mode12 = false, mode13 = false;
    const pc::Regs f = call(0x1B00, 0, 0, buffers, kFunctionality);
    // A BIOS that knows function 1Bh answers with 1Bh in AL; the table pointer is followed only
    // then, as the buffer holds nothing valid otherwise.
    const bool vga = f.al() == 0x1B;
    if (vga) {
        const uint32_t table = pc::read_far(pc::linear(buffers, kFunctionality)).addr();
        // Byte 2 of the static table has one bit for each mode from 10h to 17h, so bit 2 (04h) is
        // mode 12h and bit 3 (08h) is mode 13h.
        const uint8_t modes = pc::read8(table + 2);
        mode12 = modes & 0x04;
        mode13 = modes & 0x08;
    }
    pc::Regs e;
    e.ax = 0x1200;
    e.bx = 0x0010;
    pc::int10(e);
    // An EGA or later BIOS replaces the 10h in BL with its memory size code; a BL that comes back
    // unchanged means the call is unknown.
    const bool ega = e.bl() != 0x10;
    if (mode13) list.push_back(standard(1, 1, 0x13, {320, 200}, 256, 320, 0, 1, 0));
    if (mode12) list.push_back(standard(0, 1, 0x12, {640, 480}, 16, 80, 819, 4, 1));
    if (vga || ega) list.push_back(standard(0, 0, 0x10, {640, 350}, 16, 80, 819, 4, 1));
}

// Colours of a direct-colour mode: the component order code.
uint16_t order_code(uint16_t version, uint8_t red_position) {
    // The red position is trusted only from version 1.2 on. With version 0102h and red at bit 16
    // the code is 123; with red at bit 0, or with version 0101h, it is 321.
    return version >= 0x0102 && red_position > 0 ? 123 : 321;
}

// A mode from its information block; false when it is not one to list.
bool describe(uint16_t number, uint32_t block, uint16_t version, ModeRecord& m) {
    const uint16_t attributes = pc::read16(block);
    if ((attributes & kRequiredAttributes) != kRequiredAttributes) return false;
    m.dac = 1;
    // A VESA mode is set by function 4F02h with its number in BX, so AX is the same in all these
    // records and BX tells them apart.
    m.ax = 0x4F02;
    m.bx = number;
    m.bytes_per_line = pc::read16(block + 0x10);
    m.granularity_kb = pc::read8(block + 0x04);
    if (attributes & kExtendedInformation) {
        const uint8_t model = pc::read8(block + 0x1B);
        if (model != 3 && model != 4 && model != 6) return false;
        const uint8_t bits = pc::read8(block + 0x19);
        switch (bits) {
            case 1: case 2: case 4: case 8:
                m.kind = bits == 8 ? 1 : 0;
                m.colors = static_cast<uint16_t>(1u << bits);
                break;
            // The 15 and 16 bit kinds leave colors at 0, since 65536 does not fit the 16-bit
            // field; color_count gets their number from the kind.
            case 15: m.kind = 2; break;
            case 16: m.kind = 3; break;
            case 24: case 32:
                m.kind = bits == 24 ? 4 : 5;
                m.colors = order_code(version, pc::read8(block + 0x20));
                break;
            default: return false;  // a depth with no kind of its own
        }
        m.width = pc::read16(block + 0x12);
        m.height = pc::read16(block + 0x14);
        m.planes = pc::read8(block + 0x18);
        m.window_a = pc::read8(block + 0x02);
        m.window_b = pc::read8(block + 0x03);
        m.extended = 1;
        return true;
    }
    // Without extended information only the standard VESA numbers say
    // what a mode is.
    static constexpr std::array<Size, 8> kFirst{{{640, 400}, {640, 480}, {800, 600}, {800, 600},
                                                  {1024, 768}, {1024, 768}, {1280, 1024}, {1280, 1024}}};
    static constexpr std::array<Size, 5> kDirect{{{320, 200}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}}};
    if (number >= 0x100 && number < 0x108) {
        const size_t i = number & 7;
        // 100h and the odd numbers have 256 colours, the other even ones 16: 103h gives i = 3,
        // 800x600 in 256 colours, and 104h gives i = 4, 1024x768 in 16.
        const bool colors256 = i == 0 || i % 2 == 1;
        m.kind = colors256 ? 1 : 0;
        m.colors = colors256 ? 256 : 16;
        m.width = kFirst[i].width;
        m.height = kFirst[i].height;
    } else if (number >= 0x10D && number <= 0x11B) {
        const size_t n = number - 0x10D;
        // Each size takes three consecutive numbers, for kinds 2, 3 and 4. For 112h, n is 5: 5 % 3
        // + 2 is kind 4 and 5 / 3 picks entry 1, 640x480 in 24-bit colour.
        m.kind = static_cast<uint8_t>(n % 3 + 2);
        m.colors = m.kind == 4 ? 123 : 0;
        m.width = kDirect[n / 3].width;
        m.height = kDirect[n / 3].height;
    } else {
        return false;
    }
    m.planes = m.colors == 16 ? 4 : 1;
    m.window_a = 1;
    m.window_b = 0;
    return true;
}

void add_vesa_modes(std::vector<ModeRecord>& list, uint16_t buffers, uint16_t version) {
    const pc::FarPtr modes = pc::read_far(pc::linear(buffers, kInfo + 0x0E));
    const uint32_t block = pc::linear(buffers, kModeInfo);
    for (size_t i = 0; i < kMaxModeNumbers; ++i) {
        // The offset is cut to 16 bits so that it wraps within the segment, as a far pointer's
        // offset does.
        const uint16_t number = pc::read16(pc::linear(modes.seg, static_cast<uint16_t>(modes.off + 2 * i)));
        if (number == 0xFFFF) break;
        if (number == 0x6A) continue;
        // Every successful call overwrites the same block, so describe must read it before the
        // next number is asked for.
        if (call(0x4F01, 0, number, buffers, kModeInfo).ax != kVesaOk) continue;
        ModeRecord m;
        if (!describe(number, block, version, m)) continue;
        if (m.width == 640 && m.height == 350 && m.colors == 16) continue;  // the standard entry covers it
        // Modes beyond the 29th are dropped, which leaves room in the 30 records for the closing
        // one of height 0.
        if (list.size() < kMaxModes) list.push_back(m);
    }
}

// For direct-colour kinds the colors field holds 0 or an order code such as 123, so the number to
// print has to come from the kind.
uint32_t color_count(const ModeRecord& m) {
    switch (m.kind) {
        case 2: return 32768;
        case 3: return 65536;
        case 4:
        case 5: return 16777216;
        default: return m.colors;
    }
}

bool same_picture(const ModeRecord& a, const ModeRecord& b) {
    return a.width == b.width && a.height == b.height && a.colors == b.colors;
}

void print_modes(Report& out, std::vector<ModeRecord>& list) {
    std::stable_sort(list.begin(), list.end(), [](const ModeRecord& a, const ModeRecord& b) {
        // Sorting by size and colours within a kind brings equal pictures together, and BX as the
        // last key makes the highest mode number the one printed. A VESA 640x480x16 mode thus
        // replaces mode 12h, whose BX is 0.
        return std::tie(a.kind, a.width, a.height, a.colors, a.bx) < std::tie(b.kind, b.width, b.height, b.colors, b.bx);
    });
    out.both("VGA ax     bx    Mode\n");
    for (size_t i = 0; i < list.size(); ++i) {
        if (i + 1 < list.size() && same_picture(list[i], list[i + 1])) continue;  // the last of each run
        const ModeRecord& m = list[i];
        out.both(format(" %d  %.4Xh  %.4Xh %dx%dx%ld\n", m.kind, m.ax, m.bx, m.width, m.height,
                        static_cast<long>(color_count(m))));
    }
}

std::string oem_string(pc::FarPtr at) {
    std::string s;
    // Stops after 79 characters even when no NUL turns up, so a bad pointer cannot make the string
    // run on.
    for (size_t i = 0; i + 1 < kOemRoom; ++i) {
        const uint8_t c = pc::read8(pc::linear(at.seg, static_cast<uint16_t>(at.off + i)));
        if (c == 0) break;
        s += static_cast<char>(c);
    }
    return s;
}

}  // namespace

int16_t vesa_report(Report& out, uint16_t buffers) {
    const uint32_t info = pc::linear(buffers, kInfo);
    const pc::Regs r = call(0x4F00, 0, 0, buffers, kInfo);
    const bool signed_block = pc::read8(info) == 'V' && pc::read8(info + 1) == 'E' && pc::read8(info + 2) == 'S' &&
                              pc::read8(info + 3) == 'A';
    if (r.ax != kVesaOk || !signed_block) {
        Report::console("This board does not support VESA.\n");
        out.file("This board does not support VESA.");
        return 0;
    }
    const uint16_t version = pc::read16(info + 4);
    const uint16_t blocks = pc::read16(info + 18);
    // The major version is the high byte and the minor the low four bits: 0102h prints as 1.2.
    // Memory comes in 64 KB blocks, so 16 blocks print as 1048576 bytes.
    out.both(format("This is a VESA ver %.1d.%.1d board with %ld bytes of display memory\n", version >> 8,
                    version & 0x0F, static_cast<long>(blocks) * 65536));
    out.both(format("The OEM string is: %s\n", oem_string(pc::read_far(info + 6)).c_str()));

    constexpr size_t kListBytes = kModeRecords * sizeof(ModeRecord);
    // Claims 30 * 26 = 780 bytes of the near memory budget before the list is built; each
    // successful reserve needs the matching release below.
    if (!pc::dos::near_reserve(kListBytes)) return -2;
    std::vector<ModeRecord> list;
    list.reserve(kModeRecords);
    add_standard_modes(list, buffers);
    add_vesa_modes(list, buffers, version);
    print_modes(out, list);
    pc::dos::near_release(kListBytes);
    return 0;
}

}  // namespace chipseek
