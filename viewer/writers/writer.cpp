/*
 * Carries a save from the naming dialog to the finished file on behalf of the format writers. A
 * writer calls writer_release, then begin_save, asks its own questions, and passes its row-writing
 * function to write_and_end. The shared state in `writer` holds the open file, the output buffer
 * and the screen areas saved under messages. The output file takes the chosen name only when
 * writer_end commits it after a successful result; every other ending abandons it. Messages are
 * drawn over the picture, so they must be taken off before the rows are read back from the screen.
 */
#include "viewer/writers/writer.h"

#include <algorithm>
#include <string>

#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

WriterState writer;
// Set to 1 by writer_end after a file has been saved.
int16_t file_list_changed = 0;

namespace {

constexpr uint32_t kNoticeTicks = 18;       // about 1000 ms of BIOS ticks

// Where the file-name part of a path starts (after the last '\' or ':').
std::size_t file_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? 0 : cut + 1;
}

// The path without an extension of at most 3 characters; a longer one is
// kept as part of the name.
std::string_view without_extension(std::string_view path) {
    // The dot must lie in the file name: "C:\A.B\PIC" stays whole. "PIC.GIF" becomes "PIC", while
    // "PIC.JPEG" keeps its four-letter ending.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < file_part(path)) return path;
    return path.size() - dot - 1 <= 3 ? path.substr(0, dot) : path;
}

bool has_dot_in_file_part(std::string_view path) {
    return path.find('.', file_part(path)) != std::string_view::npos;
}

uint8_t fill_colour() { return mode_selection.graphics_on ? pointer.fill_color : message_attribute(); }

// A key from the keyboard or mouse; the scan code of an extended key is
// taken as well and the key counts as 0.
int16_t read_one_key() {
    const int16_t key = get_input(INPUT_WAIT);
    if (key == 0) {
        // An extended key leaves its scan code pending; a click on an
        // extended key's label pushed it back into the keyboard.
        if (input_state.pending_scan < 0 && key_byte_available()) read_key_byte();
        // A scan code left behind would be taken for the next key press.
        input_state.pending_scan = -1;
    }
    return key;
}

// Attribute 0 asks for plain files only, so a directory of that name does not count as existing.
bool ordinary_file_exists(const char* name) {
    pc::dos::FindData found;
    return pc::dos::find_first(name, 0, found) == pc::dos::kOk;
}

// Closes the output file; what was written is dropped unless `keep`, and
// then put in place. The result, or what keeping it failed with.
int16_t close_output(bool keep = false, int16_t result = WRITE_SAVED) {
    if (!writer.file_open) return result;
    const int16_t err = keep ? pc::dos::replace_commit(writer.handle) : pc::dos::replace_abandon(writer.handle);
    writer.file_open = 0;
    writer.handle = 0;
    if (!keep || err == pc::dos::kOk) return result;
    return err == pc::dos::kDiskFull || err == pc::dos::kWriteFault ? WRITE_DISK_FULL : WRITE_CANT_OPEN;
}

void wait_for_key() { read_one_key(); }

}  // namespace

int16_t message_row() { return screen_context.prompt_base_row; }

// Clears what an earlier save may have left: an output file still open is abandoned, not
// committed.
void writer_release() {
    release_resources(RELEASE_ALL_BUT_FAR_BLOCK);
    close_output();
    release_near(writer.buffer);
}

// Memory is settled before the dialog, so a shortage is reported before any question appears. The
// buffer may come out smaller than requested, which is why buffered_write also checks its real
// size.
int16_t writer_begin(std::span<char> name, std::string_view extension, uint16_t buffer_request) {
    writer.fresh = 1;
    writer.fill = 0;
    release_near(writer.buffer);
    const std::size_t available = near_heap_free();
    if (available < kMinOutputBuffer) return WRITE_NO_MEMORY;
    if (!reserve_near(writer.buffer, std::min<std::size_t>(buffer_request, available))) return WRITE_NO_MEMORY;
    const int16_t answer = ask_output_name(name, extension);
    // After any other answer the dialog stays on the screen until stand_by_notice clears it.
    if (answer == WRITE_CANCELLED) restore_all_areas();
    return answer;
}

// Settles the output path in `name`. Without expand_dialog an existing file leads to a question: Y
// asks for a new name, N keeps the name and so replaces the file, Escape cancels. With
// expand_dialog there is no such choice. A typed name goes round the loop and is checked like the
// first one.
int16_t ask_output_name(std::span<char> name, std::string_view extension) {
    const int16_t row = message_row();
    {
        std::string path(without_extension(text_of(name)));
        path += '.';
        path += extension;
        set_text_cut(name, path);
    }
    const std::string question = "Do you want to convert to " + std::string(extension) + "? ";
    if (ask_yes_no(row, 0, question).key != 'Y') return WRITE_CANCELLED;

    std::size_t shown = question.size();
    // The expansion offers the source's own name first and never replaces a
    // file: every name that exists, or that is the source by another
    // spelling, must be changed.
    const auto must_differ = [&] {
        const std::string text = std::string(text_of(name)) + " exists. Must be different.";
        show_area_message(static_cast<int16_t>(row + 1), 0, text);
        shown = text.size();
    };
    // True only for the first pass in expand mode, where the offered name is refused without a
    // check and entry follows at once.
    bool ask_new_name = false;
    if (writer.expand_dialog) {
        must_differ();
        ask_new_name = true;
    }
    for (;;) {
        if (!ask_new_name && writer.expand_dialog) {
            const char* chosen = text_of(name).data();
            if (!ordinary_file_exists(chosen) && !pc::dos::same_file(chosen, settings.file_spec.data())) {
                return WRITE_SAVED;
            }
            // Old messages are taken off first; otherwise each rejected name would use up further
            // slots of the area table.
            restore_all_areas();
            must_differ();
        } else if (!ask_new_name) {
            if (!ordinary_file_exists(text_of(name).data())) return WRITE_SAVED;
            restore_all_areas();
            const std::string text = std::string(text_of(name)) + " exists. Change name?  ";
            const int16_t key = ask_yes_no(static_cast<int16_t>(row + 1), 0, text).key;
            if (key == KEY_ESCAPE) return WRITE_CANCELLED;
            if (key == 'N') return WRITE_SAVED;
            shown = text.size();
        }
        ask_new_name = false;

        const auto entry_row = static_cast<int16_t>(row + 2);
        save_screen_area(entry_row, 0, static_cast<int16_t>(row + 3),
                         static_cast<int16_t>(shown + 24));
        draw_text(entry_row, 0, fill_colour(), "New filename ?             ");
        set_cursor(entry_row, 15);
        // One byte longer than the input limit, which leaves room for the closing zero.
        std::array<char, kNewNameLength + 1> typed{};
        if (line_input(typed, fill_colour(), kNewNameLength) == KEY_ESCAPE) return WRITE_CANCELLED;
        // Nothing is put between work_dir and the typed text, so work_dir has to bring its own
        // separator.
        std::string path = settings.save_to_current_dir ? std::string() : std::string(text_of(settings.work_dir));
        path += text_of(typed);
        // A dot typed anywhere in the file name, even at its end, keeps the extension from being
        // added.
        if (!has_dot_in_file_part(path)) {
            path += '.';
            path += extension;
        }
        set_text_cut(name, path);
    }
}

// Waits until Y, N or Escape is pressed; lower case is folded to upper case and other printable
// keys are merely echoed. The text stays on the screen, and the area number in the answer lets the
// caller remove it.
YesNo ask_yes_no(int16_t row, int16_t column, std::string_view text) {
    YesNo answer;
    answer.area = save_screen_area(row, column, static_cast<int16_t>(row + 1),
                                   static_cast<int16_t>(column + static_cast<int16_t>(text.size()) + 5));
    draw_text(row, column, fill_colour(), text);
    const auto echo = static_cast<int16_t>(column + static_cast<int16_t>(text.size()));
    for (;;) {
        int16_t key = read_one_key();
        if (key >= 'a' && key <= 'z') key = static_cast<int16_t>(key - 'a' + 'A');
        if (key > ' ' && key < 127) {
            const char shown = static_cast<char>(key);
            draw_text(row, echo, fill_colour(), std::string_view(&shown, 1));
        }
        if (key == 'Y' || key == 'N' || key == KEY_ESCAPE) {
            answer.key = key;
            return answer;
        }
    }
}

// Draws only if the background could be saved, so nothing is shown in text mode or when the table
// or memory is full. ask_yes_no differs: it draws its question regardless.
int16_t show_area_message(int16_t row, int16_t column, std::string_view text) {
    const int16_t area = save_screen_area(row, column, static_cast<int16_t>(row + 1),
                                          static_cast<int16_t>(column + static_cast<int16_t>(text.size())));
    if (area != 0) draw_text(row, column, fill_colour(), text);
    return area;
}

// Saves the screen under a block of character cells and returns its number, counted from 1, or 0
// if nothing was saved. Horizontal positions are in bytes: column 10 starts at 80 with one byte a
// pixel and at 160 with two. Both corners are inclusive and the far one is cut to the screen; a
// block starting beyond the edge gives 0.
int16_t save_screen_area(int16_t row0, int16_t column0, int16_t row1, int16_t column1) {
    if (!mode_selection.graphics_on || row0 < 0 || column0 < 0) return 0;
    auto slot = std::find_if(writer.areas.begin(), writer.areas.end(),
                             [](const MessageArea& a) { return a.in_use == 0; });
    if (slot == writer.areas.end()) return 0;

    const uint32_t bpp = std::max<uint32_t>(1, screen_mode.bytes_per_pixel);
    const uint32_t height = std::max<uint32_t>(1, current_font.char_height);
    const uint32_t x0 = static_cast<uint32_t>(column0) * 8 * bpp;
    const uint32_t y0 = static_cast<uint32_t>(row0) * height;
    const uint32_t x_last = static_cast<uint32_t>(screen_mode.screen_width) * bpp;
    const uint32_t y_last = std::max(screen_mode.line_limit, screen_mode.screen_height);
    if (x_last == 0 || y_last == 0) return 0;
    // A far corner before the near one is pulled up to it, which keeps the unsigned differences
    // below from wrapping.
    const uint32_t x1 = std::min<uint32_t>(static_cast<uint32_t>(std::max<int16_t>(column1, column0)) * 8 * bpp, x_last - 1);
    const uint32_t y1 = std::min<uint32_t>(static_cast<uint32_t>(std::max<int16_t>(row1, row0)) * height, y_last - 1);
    if (x0 > x1 || y0 > y1) return 0;

    // The block the screen layout needs, never less than (h + 2) x (w + 2).
    const uint32_t rows = y1 - y0 + 1;
    uint32_t need = (y1 - y0 + 2) * (x1 - x0 + 2);
    // Four planes in whole bytes can need more than the general formula gives: for x 0 to 0 and y
    // 0 to 15 that is 17 * 2 = 34 bytes, against 4 * 16 * 1 = 64.
    if (!settings.color256 && !surface.packed16) need = std::max(need, 4 * rows * (x1 / 8 - x0 / 8 + 1));
    const uint32_t paragraphs = (need + 15) / 16;
    // A larger count would lose its upper bits in the 16-bit argument and reserve too small a
    // block.
    if (paragraphs > 0xFFFF) return 0;
    const uint16_t segment = alloc_paragraphs(static_cast<uint16_t>(paragraphs));
    if (segment == 0) return 0;
    {
        // The pointer is hidden during the copy; otherwise its image would be saved with the
        // background and drawn back later.
        const PointerHidden hidden;
        save_area(segment, 0, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                  static_cast<uint16_t>(x1), static_cast<uint16_t>(y1));
    }
    *slot = MessageArea{segment, 1, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                        static_cast<uint16_t>(x1), static_cast<uint16_t>(y1)};
    ++writer.areas_in_use;
    return static_cast<int16_t>(slot - writer.areas.begin() + 1);
}

// Number 0, the result of a failed save, is ignored, and so is an area already restored, because
// its slot has been cleared.
void restore_screen_area(int16_t number) {
    if (number < 1 || number > kMessageAreas) return;
    MessageArea& a = writer.areas[static_cast<std::size_t>(number - 1)];
    if (!a.in_use) return;
    {
        const PointerHidden hidden;
        restore_area(a.segment, 0, a.x0, a.y0, a.x1, a.y1);
    }
    free_paragraphs(a.segment);
    a = MessageArea{};
    --writer.areas_in_use;
}

void restore_all_areas() {
    // Areas may overlap: a question's area reaches into the row of the message below it. The
    // lowest free slot is taken first, so going down from the highest number normally puts back
    // the latest area first and ends with the untouched picture.
    for (int16_t n = kMessageAreas; n >= 1; --n) restore_screen_area(n);
}

// Has to finish before the rows are written: the writers read the picture from display memory, and
// a notice still showing would end up in the file.
void stand_by_notice(std::string_view format_name) {
    restore_all_areas();
    const int16_t row = message_row();
    show_area_message(row, 0, "Packing data into " + std::string(format_name) + " format");
    show_area_message(static_cast<int16_t>(row + 1), 0, "Please stand by.");
    pc::wait_ticks(kNoticeTicks);
    restore_all_areas();
}

// Returns the handle, or 0 on failure, so a handle of 0 cannot be accepted as valid.
uint16_t create_output(const char* name) {
    close_output();
    // The new file is written beside the chosen one and replaces it only
    // once it is complete (writer_end).
    uint16_t handle = 0;
    if (pc::dos::replace_begin(name, handle) != pc::dos::kOk || handle == 0) return 0;
    writer.handle = handle;
    writer.file_open = 1;
    return handle;
}

// Writes straight to the file, past the buffer, so it must not be mixed in while buffered bytes
// are waiting. The count is 16 bits wide, hence the pieces: 70000 bytes go out as 32768, 32768 and
// 4464. A short count is treated as a full disk.
int16_t write_output(std::span<const uint8_t> data) {
    while (!data.empty()) {
        const std::size_t piece = std::min<std::size_t>(data.size(), 0x8000);
        uint16_t count = 0;
        if (!writer.file_open ||
            pc::dos::write(writer.handle, data.first(piece), count) != pc::dos::kOk ||
            count != piece) {
            return WRITE_DISK_FULL;
        }
        data = data.subspan(piece);
    }
    return 0;
}

// Collects data and returns the bytes that reached the file in this call, or WRITE_DISK_FULL. With
// a bound of 15000 and 14500 bytes waiting, 960 more would make 15460, so the 14500 are written
// and the 960 wait. A flush writes only what was already waiting; data passed with it is buffered
// afterwards, so the closing call must pass none.
int16_t buffered_write(std::span<const uint8_t> data, int16_t flush, uint16_t limit) {
    // Set by writer_begin, so that bytes left from an earlier save cannot get into this file.
    if (writer.fresh) {
        writer.fill = 0;
        writer.fresh = 0;
    }
    const std::size_t bound = std::min<std::size_t>(limit, writer.buffer.size());
    std::size_t written = 0;
    if (flush || writer.fill + data.size() > bound) {
        if (write_output(std::span<const uint8_t>(writer.buffer.data(), writer.fill)) < 0) {
            return WRITE_DISK_FULL;
        }
        written = writer.fill;
        writer.fill = 0;
    }
    if (data.size() > bound) {
        // More than the buffer holds at all: straight to the file.
        if (write_output(data) < 0) return WRITE_DISK_FULL;
        written += data.size();
    } else {
        std::copy(data.begin(), data.end(), writer.buffer.begin() + writer.fill);
        writer.fill = static_cast<uint16_t>(writer.fill + data.size());
    }
    // Capped at 32767, since a larger count would turn negative in 16 bits and look like an error
    // to the callers.
    return static_cast<int16_t>(std::min<std::size_t>(written, INT16_MAX));
}

// Ends every save, whether or not a file was opened. Closing comes first because the commit itself
// can fail, and the message must show that outcome. A cancelled save shows nothing, and only an
// error waits for a key here.
int16_t writer_end(int16_t result, const char* name) {
    // A failed or cancelled save drops the file it wrote; an existing file
    // of the same name is replaced only by a complete new one.
    result = close_output(!is_error(result) && result != WRITE_CANCELLED, result);

    const int16_t row = message_row();
    const auto next_row = static_cast<int16_t>(row + 1);
    if (result != WRITE_CANCELLED) {
        if (!is_error(result)) {
            show_area_message(row, 0, "File saved as " + std::string(name));
            show_area_message(next_row, 0, "Press Enter to continue");
            file_list_changed = 1;
        } else {
            if (result == WRITE_NO_MEMORY) show_area_message(row, 0, "Not enough memory");
            if (result == WRITE_CANT_OPEN) show_area_message(row, 0, "Can't open " + std::string(name));
            if (result == WRITE_DISK_FULL) show_area_message(row, 0, "File error, disk probably full");
            show_area_message(next_row, 0, "Press Enter to continue");
            wait_for_key();
        }
    }
    release_near(writer.buffer);
    release_resources(RELEASE_ALL_BUT_FAR_BLOCK);
    return result;
}

// When this returns false, writer_end has already reported the outcome and released the buffer, so
// the caller simply returns.
bool begin_save(std::span<char> name, std::string_view extension, uint16_t buffer_request) {
    const int16_t begun = writer_begin(name, extension, buffer_request);
    if (begun != 0) writer_end(begun, name.data());
    return begun == 0;
}

// If the file cannot be created, `write` is never called. Its result decides in writer_end whether
// the file is kept.
int16_t write_and_end(const char* name, std::string_view notice, const std::function<int16_t()>& write) {
    if (!notice.empty()) stand_by_notice(notice);
    if (create_output(name) == 0) return writer_end(WRITE_CANT_OPEN, name);
    return writer_end(write(), name);
}

void refuse_save(const char* name) {
    pc::console_out('\a');
    writer_end(WRITE_REFUSED, name);
}

// Hi-colour pixels are not palette indices, so such a screen is refused with a beep. On false the
// save has already been ended by writer_end.
bool begin_palette_save(const char* name) {
    writer_release();
    if (!hi_colour_screen()) return true;
    refuse_save(name);
    return false;
}

}  // namespace kavo
