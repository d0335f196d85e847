/*
 * Draws a page of help text under a title on the text screen, then either ends the program or
 * leaves a prompt and returns. command_line_usage supplies the lines for the command line's own
 * page, while show_usage takes its lines from the caller, so other pages can use the same frame.
 */
#include "viewer/startup/usage.h"

#include <array>
#include <string>

#include "viewer/display/modes.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/startup_checks.h"

namespace kavo {

namespace {

// Shown from row 2, the 22 lines fill rows 2 to 23 and leave row 24 free. The size is fixed: extra
// strings do not compile, missing ones become empty lines.
constexpr std::array<std::string_view, 22> usage_lines = {
    "KAVO has 3 modes of operation from the DOS command line:",
    "   Menu:           kavoview [[path\\]filespec] [options]",
    "   Single File:    kavoview [path\\]filename[.ext] [options]",
    "   Slideshow:      kavoview /@[path\\]slidefile[.ext]",
    "The Menu mode is selected if you just enter KAVO.  The entries inside [] are",
    "optional, and path specifies drive/directory. The default extensions are GIF",
    "for a single file (can include wildcards),  and SLD for  the  slidefile.",
    "Slidefile is an ASCII command file for the Slideshow, where the pictures are",
    "shown in the order listed and you can spec delay, resolution,  and animation",
    "for each picture. ESC ends the slideshow, and Spacebar pauses.",
    "Options: the following can be entered in any order with a space between them.",
    "   /a specs auto resulution.     /b beeps after decoding the image.",
    "   /d saves to default directory.      /e uses 16 color (EGA) mode.",
    "   /h lists hidden files in Menu; great for R or X rated pictures.",
    "   /l doesn't set the video mode for a Single File; great for multi images.",
    "   /mN locks KAVO in resolution mode N; see CONFIG.DOC for details on N.",
    "   /o doesn't check for EGA/VGA. /p inhibits swapping GIF bkgnd color.",
    "   /r returns to calling program leaving picture on the screen.",
    "   /w waits for a keypress between images in a multi-image GIF.",
    "   /xN & /yM spec a left and top (x & y) margin for pictures.",
    "   /v tells KAVO to ignore VESA information.",
    "   /z inhibits printing the filename as a picture is displayed.",
};

}  // namespace

std::span<const std::string_view> command_line_usage() { return usage_lines; }

void show_usage(std::span<const std::string_view> lines, int16_t end_after) {
    // Mode 3 has to be set before anything is written, since the screen may still be in graphics.
    set_video_mode(3, 0, 0, 0);
    const uint8_t attribute = mode_structures().text_attribute;
    clear_text_screen(attribute);
    const std::string banner =
        std::string("KAVO ver ") + std::string(VERSION_TEXT) +
        " A Picture File viewer for EGA/VGA,SuperVGA";
    put_text(0, 2, attribute, banner);
    int16_t row = 2;
    for (const std::string_view line : lines) {
        // Lines past the last text row are dropped without notice.
        if (row >= kTextRows) break;
        put_text(row++, 0, attribute, line);
    }
    if (end_after) {
        // Row 23, column 70 lies to the right of the last usage line, so the cursor does not cover
        // its text.
        set_cursor(23, 70);
        exit_program(0);
    }
    // No key is read here; the wait is up to the caller.
    put_text(24, 22, attribute, "Press any key to return");
}

}  // namespace kavo
