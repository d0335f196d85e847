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
#include "viewer/writers/pcx_writer.h"

namespace kavo {

namespace {

constexpr int EXIT_FAILED = 255;

// The end of a run that does not return to a caller: text mode again and
// the mouse driver's hook removed.
void shut_down() {
    set_video_mode(3, 0, 0, 0);
    mouse_shutdown();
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

// Entry mode 3, on the screen an earlier run left: saved as a PCX file
// (/S), or the viewing loop for the file the record names (/C).
int16_t continue_from_handoff() {
    if (settings.save_screen_pcx) {
        // The writer has shown its message; a failed save ends the run as
        // a failure.
        if (is_error(save_screen_as_pcx())) {
            shut_down();
            exit_program(EXIT_FAILED);
        }
        return 0;
    }
    const std::string name(text_of(std::span<const char>(handoff_record.file_name)));
    const int16_t status = view_commands(name.c_str(), screen_mode.visible_width);
    return is_error(status) ? status : 0;
}

int16_t run_entry_mode(int16_t entry) {
    switch (entry) {
        case ENTRY_SINGLE_FILE: return single_file();
        case ENTRY_SLIDE_SHOW:
            settings.slide_show++;
            return play_slide_file(settings.file_spec.data());
        case ENTRY_HANDOFF: return continue_from_handoff();
        default: return file_menu();
    }
}

// The command line could not be followed (the hand-off record could not be
// taken up): said on the console for whoever started the program.
int start_up_failure(int16_t status) {
    std::array<char, MESSAGE_SIZE> message{};
    error_message(status, settings.file_spec.data(), message);
    console_line(text_of(std::span<const char>(message)));
    shut_down();
    restore_handlers();
    hide_cursor(0);
    return EXIT_FAILED;
}

}  // namespace

int start(int argc, char* argv[]) {
    connect_viewer_layers();
    install_handlers();
    upper_case_arguments(argc, argv);
    early_pass(argc, argv);
    check_display();

    const int16_t entry = parse_command_line(argc, argv);
    if (is_error(entry)) return start_up_failure(entry);
    scan_mode_lists();
    if (settings.force_16_color || !settings.vga_present) settings.color256 = 0;
    if (!settings.return_to_caller) {
        mouse_reset();
        pointer_install();
        if (settings.keep_screen) set_mouse_ranges();
        if (entry == ENTRY_MENU) build_drive_table();
    }
    int16_t result = run_entry_mode(entry);

    if (settings.return_to_caller) {
        result = write_handoff(result);
    } else {
        shut_down();
        report_error(result, settings.file_spec.data());
    }
    restore_handlers();
    hide_cursor(0);
    return is_error(result) ? EXIT_FAILED : 0;
}

}  // namespace kavo
