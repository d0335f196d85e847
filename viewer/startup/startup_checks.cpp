/*
 * Guards the run from start to end: it takes over the break and critical-error handlers, finds out
 * which display adapter and chip set are present, and lists the drives. install_handlers keeps the
 * previous handlers so that restore_handlers, also reached through exit_program, can put them
 * back. check_display fills the chip-set fields from the mode structures once vesa_build_lists has
 * succeeded.
 */
#include "viewer/startup/startup_checks.h"

#include <string>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/core/regs.h"
#include "pc/services/break.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/vesa_lists.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/command_line.h"

namespace kavo {

std::array<uint8_t, 26> drive_table{};

namespace {

pc::BreakHandler previous_break = nullptr;
pc::CriticalHandler previous_critical = nullptr;
bool handlers_installed = false;

void on_break() {
    set_video_mode(3, 0, 0, 0);
    exit_program(0);
}

// exit_program does not return, so no answer goes back to DOS and the function needs no return
// statement.
int on_critical_error(int) {
    set_video_mode(3, 0, 0, 0);
    console_line("File read/write error-drive may be open or disk unformatted");
    exit_program(2);
}

// Video BIOS functionality state (1B00h): a VGA answers with AL = 1Bh and a
// static table that lists mode 12h or 13h (byte 2, bits 2 and 3).
bool vga_answers() {
    constexpr uint16_t kStateParagraphs = 4;  // the 64-byte state block
    uint16_t segment = 0, largest = 0;
    // Without memory for the state block the VGA counts as absent, and check_display goes on to
    // ask for an EGA.
    if (pc::dos::allocate(kStateParagraphs, segment, largest) != 0) return false;
    pc::Regs r;
    r.ax = 0x1B00;
    r.bx = 0;
    r.es = segment;
    r.di = 0;
    pc::int10(r);
    bool vga = false;
    if (r.al() == 0x1B) {
        const pc::FarPtr table = pc::read_far(pc::linear(segment, 0));
        const uint8_t modes_10_to_13 = pc::read8(table.addr() + 2);
        vga = (modes_10_to_13 & 0x0C) != 0;
    }
    pc::dos::release(segment);
    return vga;
}

// EGA information (12h, BL = 10h): BL comes back changed when an EGA answers.
bool ega_answers() {
    pc::Regs r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    pc::int10(r);
    return r.bl() != 0x10;
}

}  // namespace

void install_handlers() {
    // A second install would save on_break and on_critical_error as the previous handlers and lose
    // the real ones.
    if (handlers_installed) return;
    previous_break = pc::set_break_handler(on_break);
    previous_critical = pc::set_critical_handler(on_critical_error);
    handlers_installed = true;
}

void restore_handlers() {
    if (!handlers_installed) return;
    pc::set_break_handler(previous_break);
    pc::set_critical_handler(previous_critical);
    handlers_installed = false;
}

void exit_program(int code) {
    restore_handlers();
    hide_cursor(0);
    pc::terminate(code);
}

void check_display() {
    ModeStructures& modes = mode_structures();
    if (settings.check_adapter) {
        if (vga_answers()) {
            settings.vga_present = 1;
        } else if (!ega_answers()) {
            console_line("You need an EGA with 128K or more video memory to run this program");
            pc::terminate(255);
        }
    } else if (modes.list_256[0].width != 0) {
        settings.vga_present = 1;
    }
    if (vesa_build_lists() < 0) return;
    mode_selection.chipset_index =
        find_chipset(text_of(std::span<const char>(modes.chipset_name)));
    screen_mode.bank_count = static_cast<uint8_t>(modes.board_banks);
    surface.odd_banks_high = current_chipset().odd_banks_high ? 1 : 0;
    mode_selection.hicolor_available = modes.list_hi[0].width != 0 ? 1 : 0;
}

int16_t test_drive(uint8_t drive) {
    // Static because the handler is a plain function pointer and its lambda can capture nothing;
    // cleared on each call so that an earlier drive's failure does not count.
    static bool handler_called = false;
    handler_called = false;
    const pc::CriticalHandler own = pc::set_critical_handler([](int) {
        handler_called = true;
        return pc::kCriticalIgnore;
    });
    char dir[64] = {};
    // DOS counts drives from 1 here, 0 being the current one: C is index 2 and goes in as 3.
    const int16_t error = pc::dos::current_directory(static_cast<uint8_t>(drive + 1), dir);
    pc::set_critical_handler(own);
    if (error == 0) return 0;
    if (handler_called) return 1;
    return error == pc::dos::kInvalidDrive ? 2 : 3;
}

void build_drive_table() {
    drive_table.fill(0);
    drive_table[0] = drive_table[1] = 1;  // A and B are always offered
    for (uint8_t drive = 2; drive < drive_table.size(); ++drive) {
        // Results 0 and 1 both count as present. The first 2 or 3 ends the search: with C = 0, D =
        // 1 and E = 2, C and D are marked and F is not tried.
        if (test_drive(drive) > 1) break;
        drive_table[drive] = 1;
    }
}

}  // namespace kavo
