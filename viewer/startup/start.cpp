#include "viewer/startup/start.h"

#include <string>
#include <string_view>

#include "pc/services/console.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/menu/file_menu.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/slides/slide_player.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/handoff.h"
#include "viewer/startup/records.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/viewing/view_commands.h"

namespace kavo {

namespace {

constexpr int EXIT_FAILED = 255;

[[noreturn]] void not_available(std::string_view what) {
    console_line(std::string(what) + " is not available in this build");
    exit_program(EXIT_FAILED);
}

// True when the name part ends in "." and at most three characters.
bool has_extension(std::string_view spec) {
    const std::size_t start = spec.find_last_of("\\:");
    const std::string_view name = start == std::string_view::npos ? spec : spec.substr(start + 1);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.size() - dot - 1 <= 3;
}

int16_t single_file() {
    std::string spec(text_of(std::span<const char>(settings.file_spec)));
    if (!has_extension(spec)) {
        spec += ".GIF";
        if (spec.size() >= settings.file_spec.size()) {
            console_line("Filespec too long");
            exit_program(EXIT_FAILED);
        }
        set_text(settings.file_spec, spec);
    }
    int16_t status = show_file(spec.c_str(), SHOW_ON_SCREEN, 0);
    if (settings.beep_after_decode) pc::console_out('\a');
    if (settings.screen_restored) {
        image_header.width = screen_mode.screen_width;
        image_header.height = screen_mode.screen_height;
        screen_mode.visible_width = screen_mode.screen_width;
        screen_mode.visible_height = screen_mode.screen_height;
        settings.left_margin = settings.top_margin = 0;
        screen_mode.left = screen_mode.top = 0;
    }
    if (!settings.return_to_caller && goes_on(status)) {
        status = view_commands(spec.c_str(), image_header.width);
    }
    return is_error(status) ? status : 0;
}

int16_t run_entry_mode(int16_t entry) {
    switch (entry) {
        case ENTRY_SINGLE_FILE: return single_file();
        case ENTRY_SLIDE_SHOW:
            settings.slide_show++;
            return play_slide_file(settings.file_spec.data());
        case ENTRY_MENU: return file_menu();
        default: not_available("Continuing from the hand-off record");
    }
}

}  // namespace

int start(int argc, char* argv[]) {
    connect_viewer_layers();
    install_handlers();
    upper_case_arguments(argc, argv);
    early_pass(argc, argv);
    check_display();

    int16_t result = parse_command_line(argc, argv);
    if (!is_error(result)) {
        const int16_t entry = result;
        scan_mode_lists();
        if (settings.force_16_color || !settings.vga_present) settings.color256 = 0;
        if (!settings.return_to_caller) {
            mouse_reset();
            pointer_install();
            if (entry == ENTRY_MENU) build_drive_table();
        }
        result = run_entry_mode(entry);
    }

    if (settings.return_to_caller) {
        write_handoff(result);
    } else {
        set_video_mode(3, 0, 0, 0);
        mouse_shutdown();
    }
    report_error(result, settings.file_spec.data());
    restore_handlers();
    hide_cursor(0);
    return is_error(result) ? EXIT_FAILED : 0;
}

}  // namespace kavo
