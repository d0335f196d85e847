/*
 * Replaces the configured mode lists with the modes a VESA BIOS reports. One DOS memory buffer
 * holds the controller block and, after it, the information block of the mode being examined. The
 * mode numbers are walked one by one, each usable block becomes a ModeEntry, and the collected
 * entries are then sorted and dealt to the 256-colour, 16-colour and hi-colour lists. The buffer
 * has to stay allocated until collecting is over, because the list pointer and each mode block are
 * read from it. The mode lists are touched only after that, so an early return leaves them as
 * configured.
 */
#include "viewer/display/vesa_lists.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/video/bios.h"
#include "viewer/display/modes.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {
namespace {

// AL = 4Fh says the function is supported and AH = 0 that it succeeded, so one comparison with AX
// checks both.
constexpr uint16_t kVesaOk = 0x004F;
// 32 paragraphs are 512 bytes: 256 for the controller block at offset 0 and 256 for the mode block
// at 100h, so that mode calls leave the controller block intact.
constexpr uint16_t kBufferParagraphs = 32;  // controller block, then mode block
constexpr uint16_t kInfo = 0x0000, kModeInfo = 0x0100;
constexpr uint16_t kRequiredAttributes = 0x19;  // supported, colour, graphics
constexpr uint16_t kExtendedInformation = 0x02;
constexpr std::size_t kMaxCollected = 30;
constexpr std::size_t kMaxModeNumbers = 256;  // a list without its end mark stops here
constexpr uint16_t kSkippedMode = 0x6A;

struct Size {
    uint16_t width, height;
};

pc::Regs call(uint16_t ax, uint16_t cx, uint16_t es, uint16_t di) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.es = es;
    r.di = di;
    pc::int10(r);
    return r;
}

// Copies at most field.size() - 1 characters over zeros, so the name stays NUL-terminated even
// when it is cut. The field must not be empty, or the subtraction would wrap.
void set_name(std::span<char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

// The red position is consulted only from version 1.2 on; older versions get 321 whatever the byte
// holds. Version 0102h with red at bit 16 gives 123, with red at bit 0 it gives 321.
uint16_t order_code(uint16_t version, uint8_t red_position) {
    return version >= 0x0102 && red_position > 0 ? 123 : 321;
}

// The entry a mode's information block describes; false for a mode that
// is not one to collect.
bool describe(uint16_t number, uint32_t block, uint16_t version, ModeEntry& e) {
    const uint16_t attributes = pc::read16(block);
    // All three bits must be set, not just one of them: attributes 1Bh pass, 13h fail.
    if ((attributes & kRequiredAttributes) != kRequiredAttributes) return false;
    e = ModeEntry{};
    e.dac_palette = 1;
    e.reg_ax = 0x4F02;
    e.reg_bx = number;
    e.bytes_per_line = pc::read16(block + 0x10);
    e.granularity_kb = pc::read8(block + 0x04);
    if (attributes & kExtendedInformation) {
        const uint8_t model = pc::read8(block + 0x1B);
        // Models 3, 4 and 6 are planar, packed pixel and direct colour; text and other memory
        // layouts are turned down.
        if (model != 3 && model != 4 && model != 6) return false;
        const uint8_t bits = pc::read8(block + 0x19);
        if (bits <= 8) {
            // Eight bits give 256 colours and kind 1, four bits give 16 and kind 0.
            e.colors = static_cast<uint16_t>(1u << bits);
            e.kind = e.colors == 256 ? 1 : 0;
        } else if (bits == 15 || bits == 16) {
            e.kind = bits == 15 ? 2 : 3;
        } else if (bits == 24 || bits == 32) {
            e.kind = bits == 24 ? 4 : 5;
            // In 24- and 32-bit modes the colors field carries the component order rather than a
            // number of colours.
            e.colors = order_code(version, pc::read8(block + 0x20));
        } else {
            return false;
        }
        e.width = pc::read16(block + 0x12);
        e.height = pc::read16(block + 0x14);
        e.planes = pc::read8(block + 0x18);
        e.window_a = pc::read8(block + 0x02);
        e.window_b = pc::read8(block + 0x03);
        e.vesa_extended = 1;
        return true;
    }
    // Without extended information only the standard VESA numbers say
    // what a mode is; other numbers are passed over.
    static constexpr std::array<Size, 8> kFirst{{{640, 400}, {640, 480}, {800, 600}, {800, 600},
                                                  {1024, 768}, {1024, 768}, {1280, 1024}, {1280, 1024}}};
    static constexpr std::array<Size, 5> kDirect{{{320, 200}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}}};
    if (number >= 0x100 && number <= 0x107) {
        // The low three bits index the size table. Number 103h gives i = 3, an odd index and so
        // 256 colours at 800x600; 100h is the one even number with 256 colours.
        const std::size_t i = number & 7;
        const bool colors256 = i == 0 || i % 2 == 1;
        e.kind = colors256 ? 1 : 0;
        e.colors = colors256 ? 256 : 16;
        e.width = kFirst[i].width;
        e.height = kFirst[i].height;
    } else if (number >= 0x10D && number <= 0x11B) {
        // Fifteen numbers cover five sizes with three depths each. For 112h, n = 5: the remainder
        // 2 gives kind 4 (24 bits) and the quotient 1 gives 640x480.
        const std::size_t n = number - 0x10D;
        e.kind = static_cast<uint8_t>(n % 3 + 2);
        e.colors = e.kind == 4 ? 123 : 0;
        e.width = kDirect[n / 3].width;
        e.height = kDirect[n / 3].height;
    } else {
        return false;
    }
    e.planes = e.colors == 16 ? 4 : 1;
    e.window_a = 1;
    e.window_b = 0;
    return true;
}

// The mode number and line length are not compared, so of two equal modes the one listed first by
// the BIOS is kept. Since colors holds the component order in 24- and 32-bit modes, two such modes
// that differ only in that order both stay.
bool same_mode(const ModeEntry& a, const ModeEntry& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.colors == b.colors;
}

std::vector<ModeEntry> collect(uint16_t buffers, uint16_t version) {
    std::vector<ModeEntry> found;
    const pc::FarPtr list = pc::read_far(pc::linear(buffers, kInfo + 0x0E));
    const uint32_t block = pc::linear(buffers, kModeInfo);
    for (std::size_t i = 0; i < kMaxModeNumbers; ++i) {
        // The offset is cut to 16 bits, so the walk wraps inside the list's segment as a real-mode
        // pointer would.
        const uint16_t number = pc::read16(pc::linear(list.seg, static_cast<uint16_t>(list.off + 2 * i)));
        if (number == 0xFFFF) break;
        if (number == kSkippedMode) continue;
        // Each call overwrites the same mode block, so describe has to read it before the next
        // number is asked for.
        if (call(0x4F01, number, buffers, kModeInfo).ax != kVesaOk) continue;
        ModeEntry e;
        if (!describe(number, block, version, e)) continue;
        // rebuild keeps the first configured 16-colour entry, which is this size, so collecting it
        // too would list it twice.
        if (e.width == 640 && e.height == 350 && e.colors == 16) continue;
        if (std::any_of(found.begin(), found.end(), [&e](const ModeEntry& f) { return same_mode(e, f); })) continue;
        if (found.size() < kMaxCollected) found.push_back(e);
    }
    return found;
}

ModeEntry builtin(uint8_t kind, uint16_t ax, Size s, uint16_t colors, uint16_t bytes_per_line, uint16_t lines,
                  uint8_t planes, uint8_t banks) {
    ModeEntry e{};
    e.kind = kind;
    e.dac_palette = 1;
    e.reg_ax = ax;
    e.width = s.width;
    e.height = s.height;
    e.colors = colors;
    e.bytes_per_line = bytes_per_line;
    e.lines = lines;
    e.granularity_kb = 64;
    e.planes = planes;
    e.banks = banks;
    return e;
}

// Puts `e` into the next free entry of `list`; false when the list is full.
bool append(ModeList& list, const ModeEntry& e) {
    // A width of 0 marks a free entry, which is why rebuild clears the lists before anything is
    // appended.
    for (ModeEntry& slot : list) {
        if (slot.width != 0) continue;
        slot = e;
        return true;
    }
    return false;
}

void rebuild(ModeStructures& modes, std::vector<ModeEntry> found, uint16_t memory_blocks) {
    modes.board_banks = memory_blocks;
    set_name(modes.board_name, "VESA");
    set_name(modes.chipset_name, "VESA");
    modes.list_256.fill(ModeEntry{});
    modes.list_hi.fill(ModeEntry{});
    std::fill(modes.list_16.begin() + 1, modes.list_16.end(), ModeEntry{});

    // Negating the kind puts deeper modes first, then sizes rise. When a list overflows it is the
    // tail that is lost: 15-bit modes go before 32-bit ones in the hi-colour list, and the largest
    // sizes go first in the 256-colour list.
    std::stable_sort(found.begin(), found.end(), [](const ModeEntry& a, const ModeEntry& b) {
        return std::make_tuple(-a.kind, a.width, a.height, a.colors, a.reg_bx) <
               std::make_tuple(-b.kind, b.width, b.height, b.colors, b.reg_bx);
    });
    auto has = [&found](uint16_t w, uint16_t h, uint16_t colors) {
        return std::any_of(found.begin(), found.end(), [&](const ModeEntry& e) {
            return e.kind <= 1 && e.width == w && e.height == h && e.colors == colors;
        });
    };
    // The BIOS modes are entered before the collected ones, so a full list cannot crowd them out.
    // In mode 12h, 819 lines of 80 bytes make 65,520 bytes, the most whole lines that fit in 64
    // KB.
    if (!has(320, 200, 256)) modes.list_256[0] = builtin(1, 0x13, {320, 200}, 256, 320, 200, 1, 0);
    if (!has(640, 480, 16)) append(modes.list_16, builtin(0, 0x12, {640, 480}, 16, 80, 819, 4, 1));
    for (const ModeEntry& e : found) {
        ModeList& list = e.kind == 1 ? modes.list_256 : e.kind == 0 ? modes.list_16 : modes.list_hi;
        append(list, e);  // a full list drops the rest
    }
}

}  // namespace

int16_t vesa_build_lists() {
    if (settings.ignore_vesa) return 0;
    const uint16_t buffers = alloc_paragraphs(kBufferParagraphs);
    if (buffers == 0) return 0;
    const uint32_t info = pc::linear(buffers, kInfo);
    if (call(0x4F00, 0, buffers, kInfo).ax != kVesaOk) {
        free_paragraphs(buffers);
        return 0;
    }
    const bool signed_block = pc::read8(info) == 'V' && pc::read8(info + 1) == 'E' && pc::read8(info + 2) == 'S' &&
                              pc::read8(info + 3) == 'A';
    if (!signed_block) {
        free_paragraphs(buffers);
        console_line("Not a VESA board");
        pc::terminate(255);
    }
    // Both values must be taken from the block before the buffer is freed; the second counts the
    // board's memory in 64 KB units.
    const uint16_t version = pc::read16(info + 4);
    const uint16_t memory_blocks = pc::read16(info + 0x12);
    std::vector<ModeEntry> found = collect(buffers, version);
    free_paragraphs(buffers);
    rebuild(mode_structures(), std::move(found), memory_blocks);
    return 0;
}

}  // namespace kavo
