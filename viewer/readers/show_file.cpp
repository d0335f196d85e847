/*
 * Takes one picture from its name to the screen: show resets the per-picture state, opens the file
 * or accepts bytes already in memory, and runs the reader's header and decode phases, with the
 * mode, palette, buffers and margins settled between them. The steps pass their results through
 * the shared records image_header, work_areas, surface, screen_mode and settings, so their order
 * matters. A preload that ends with status 0 leaves its pixels in DOS memory, and a later
 * SHOW_PRELOADED call copies them to the screen and frees them. Failures come back as negative
 * codes, which report_error turns into text.
 */
#include "viewer/readers/show_file.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "pc/services/dos.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

ImageHeader image_header;
WorkAreas work_areas;
int16_t targa_expansion_running = 0;
ViewingLoop viewing_loop = nullptr;
int16_t redisplay_running = 0;

namespace {

// The name without its drive and directory.
std::string_view base_name(std::string_view name) {
    // The cut falls after the last backslash or colon, so both C:\PICS\A.GIF and C:A.GIF give
    // A.GIF.
    const std::size_t cut = name.find_last_of("\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A reader that lacks a phase fails with NOT_VALID instead of being called through a null pointer.
int16_t run_phase(ReaderPhase phase, DecodeContext& ctx) { return phase ? phase(ctx) : NOT_VALID; }

// kWindowSegment is the destination for drawing on the screen, not an allocated block, so it is
// never handed to free_paragraphs. Zeroing the caller's variable makes a second release do
// nothing.
void free_block(uint16_t& segment) {
    if (segment != 0 && segment != kWindowSegment) free_paragraphs(segment);
    segment = 0;
}

// Doubling in place_picture and rounding in place_margins both rest on this one test, so they
// agree on what counts as a 16-colour picture.
bool sixteen_colors() { return settings.color256 == 0 || mode_selection.temporary_16_color; }

// The margin that centres `picture` pixels on `screen` pixels; unchanged when
// they are equal.
int16_t centred(int16_t current, uint16_t screen, uint16_t picture) {
    // A picture 320 wide on a 640 screen gets 160. A larger one starts at 0, so its left or top
    // edge is the part that shows.
    if (picture < screen) return static_cast<int16_t>((screen - picture) / 2);
    if (picture > screen) return 0;
    return current;
}

// Shows the picture buffer on the screen (how = 2).
int16_t show_picture_buffer(const char* name) {
    surface.buffered = 0;
    const int16_t set = set_video_mode(screen_mode.reg_ax, screen_mode.reg_bx,
                                       screen_mode.reg_cx, screen_mode.reg_dx);
    if (set < 0) return set;
    // The palette follows the mode set, because a BIOS mode set normally loads default colours
    // over it.
    if (image_header.load_palette_early) load_palette();
    if (!settings.slide_show && !settings.no_file_name) show_file_name(name);
    if (work_areas.picture_buffer_segment == 0) return 0;
    // The margins are those the preload left in settings; the SHOW_PRELOADED path neither clears
    // nor recomputes them.
    const auto x = static_cast<uint16_t>(settings.left_margin);
    const auto y = static_cast<uint16_t>(settings.top_margin);
    const uint16_t w = screen_mode.visible_width;
    const uint16_t h = screen_mode.visible_height;
    // With a zero size the corner x + w - 1 would fall to the left of x.
    if (w == 0 || h == 0) return 0;
    if (surface.adapter_interface) {
        // This call and the linear one take the lower right corner as the last pixel, so a width
        // of 320 at x = 160 ends at 479. The planar call takes width and height instead.
        ai_restore_area(work_areas.picture_buffer_segment, 0, x, y, static_cast<uint16_t>(x + w - 1),
                        static_cast<uint16_t>(y + h - 1));
    } else if (surface.linear_screen) {
        blit_from_memory_linear(work_areas.picture_buffer_segment, 0, x, y,
                                static_cast<uint16_t>(x + w - 1), static_cast<uint16_t>(y + h - 1),
                                surface.packed16);
    } else {
        blit_from_memory_planar(work_areas.picture_buffer_segment, 0, x, y, w, h);
    }
    return 0;
}

// Picture buffer for the preload (how = 1): one byte a pixel of the
// visible area, in DOS paragraph memory.
int16_t take_picture_buffer() {
    // An earlier preload is freed before the free memory is measured, so that its space counts
    // towards the new one.
    free_block(work_areas.picture_buffer_segment);
    // The product is formed in 32 bits because it can pass 65535. A visible area of 320 by 200
    // gives 64016 bytes, which is 4001 paragraphs.
    const uint32_t size =
        static_cast<uint32_t>(screen_mode.visible_width) * screen_mode.visible_height + 16;
    const uint32_t paragraphs = (size + 15) / 16;
    // This test must precede the cast below, which would cut a count above 65535 down to a small
    // one.
    if (paragraphs > largest_free_block()) return NO_MEMORY;
    const uint16_t segment = alloc_paragraphs(static_cast<uint16_t>(paragraphs));
    if (segment == 0) return NO_MEMORY;
    work_areas.picture_buffer_segment = segment;
    work_areas.picture_buffer_size = size;
    // These two fields switch together: the reader's output goes to the new block, and buffered
    // makes place_picture skip the mode set and place_margins leave the origin alone.
    surface.dest_segment = segment;
    surface.buffered = 1;
    return 0;
}

// Doubling, mode set and margins before the picture is decoded.
int16_t place_picture() {
    const uint16_t sw = screen_mode.screen_width;
    const uint16_t sh = screen_mode.screen_height;
    const bool sixteen = sixteen_colors();
    // Doubling is dropped when twice the width does not fit, and in 16 colours also when twice the
    // height does not: on 640 by 480 the limits are 320 and 240. The height is not tested in 256
    // colours because it is not doubled there.
    if ((sixteen && image_header.height > sh / 2) || image_header.width > sw / 2 ||
        surface.buffered) {
        settings.double_size = 0;
    }
    // The sizes are doubled in place, so a repeat on the same screen would double visible_width
    // again. show clears first_image at its end and sets it again only when the screen is not
    // being restored.
    if (image_header.first_image && settings.double_size) {
        image_header.width = static_cast<uint16_t>(image_header.width * 2);
        screen_mode.visible_width = static_cast<uint16_t>(screen_mode.visible_width * 2);
        if (sixteen) image_header.height = static_cast<uint16_t>(image_header.height * 2);
    }
    if (!targa_expansion_running) {
        if (!surface.buffered && !settings.screen_restored) {
            const int16_t set = set_video_mode(screen_mode.reg_ax, screen_mode.reg_bx,
                                               screen_mode.reg_cx, screen_mode.reg_dx);
            if (set < 0) return set;
        } else {
            // No mode is set on this path, so line_limit is only lowered to the screen height,
            // never raised.
            screen_mode.line_limit = std::min(screen_mode.line_limit, sh);
        }
    }
    // Margins come after the doubling because centring works from the width and height as they
    // will appear.
    place_margins();
    return 0;
}

// Everything between the opened file and the decode. Returns the status;
// `decode` is set when phase 1 should run.
int16_t set_up_picture(DecodeContext& ctx, int16_t how, int16_t mode_number, bool& decode) {
    // Cleared first, so that every early return below, header-only and no further mode included,
    // leaves the decode phase unrun.
    decode = false;
    int16_t status = run_phase(current_reader().header, ctx);
    if (is_error(status)) return status;

    // Reserved after the header phase, so that a reader can ask for the area while it reads the
    // header.
    if (ctx.lzw_work && !reserve_near(work_areas.lzw_work, LZW_WORK_SIZE)) return NO_MEMORY;

    ModeEntry* const stepping_from = mode_selection.current_entry;
    ModeEntry* entry = choose_mode(mode_number);
    // An unused entry of a list (/m7 on a board with six 256-colour modes)
    // has no mode to set.
    if (entry->width == 0 && !settings.screen_restored) return MODE_NOT_SUPPORTED;
    // A request for a larger or smaller mode keeps the entry that was current before choose_mode,
    // so that stepping starts from there and not from the fresh choice.
    mode_selection.current_entry = how < SHOW_LARGER_MODE ? entry : stepping_from;
    // A 16-colour mode held in a single plane has no separate bit planes for a reader that must
    // write them.
    if (entry->colors == 16 && entry->planes == 1 && image_header.needs_planar) {
        return MODE_NOT_SUPPORTED;
    }

    // A fresh picture loads its mode and makes its palette the current one. On a restored screen
    // or during Targa expansion both stay, and the file's colours are built with kPaletteMerge
    // instead. Either way the result of build_palette becomes the status, so a negative one stops
    // the show below.
    if (!settings.screen_restored && !targa_expansion_running) {
        load_mode(*entry);
        status = static_cast<int16_t>(build_palette(image_header.file_palette,
                                                    image_header.color_count,
                                                    image_header.palette_source));
        palette_state.current_palette = image_header.file_palette;
    } else {
        image_header.color_count = build_palette(image_header.file_palette,
                                                 image_header.color_count, kPaletteMerge);
        status = static_cast<int16_t>(image_header.color_count);
    }
    // A header-only call returns the palette result, so success can be a positive number. show
    // treats that as nonzero and releases the picture buffer and comment as well.
    if (how == SHOW_HEADER_ONLY || is_error(status)) return status;

    // The read buffer is taken before the picture buffer, so a preload measures only the memory
    // that is really left for it.
    if (const int16_t taken = take_decode_buffer(); taken < 0) return taken;
    surface.dest_segment = kWindowSegment;

    if (how == SHOW_PRELOAD) {
        if (const int16_t taken = take_picture_buffer(); taken < 0) return taken;
    } else if (how == SHOW_LARGER_MODE || how == SHOW_SMALLER_MODE) {
        ModeEntry* next = step_mode(how == SHOW_LARGER_MODE ? 1 : -1);
        if (next == nullptr) return 0;  // no larger (smaller) mode: nothing is shown
        // This second load_mode replaces the one above, so that place_picture sees the sizes and
        // registers of the stepped mode.
        load_mode(*next);
    }
    if (const int16_t placed = place_picture(); placed < 0) return placed;
    decode = true;
    return 0;
}

// The steps of show_file after the file is open, up to the decode.
int16_t show_opened(DecodeContext& ctx, int16_t how, int16_t mode_number) {
    bool decode = false;
    int16_t status = set_up_picture(ctx, how, mode_number, decode);
    if (decode) {
        // These copies are made only now because set_up_picture decides between the window and a
        // picture buffer.
        ctx.dest_segment = surface.dest_segment;
        ctx.buffered = surface.buffered;
        status = run_phase(current_reader().decode, ctx);
        // Plane mode is reset after a failed decode too, since the reader may have stopped partway
        // through its planes.
        set_plane_mode(0);
    }
    return status;
}

// show_file; `memory` is the open file's bytes when they do not come from a
// drive, and `rows` where its rows go then.
int16_t show(const char* name, int16_t how, int16_t mode_number, const ByteSource* memory,
             const RowOutput* rows) {
    surface.bank_wanted = 0;
    surface.bank_set = 0;
    surface.buffered = 0;
    pointer_off();

    const int16_t saved_256 = settings.locked_index_256;
    const int16_t saved_16 = settings.locked_index_16;
    const int16_t saved_left = settings.left_margin;
    const int16_t saved_top = settings.top_margin;
    int16_t status = 0;

    if (how == SHOW_PRELOADED) {
        status = show_picture_buffer(name);
    } else {
        // A successful show keeps its comment text, so the text of the previous picture is freed
        // here. The picture buffer is not in this list.
        release_resources(RELEASE_DECODE_BUFFER | RELEASE_LZW_WORK | RELEASE_COMMENT);
        image_header.origin_x = image_header.origin_y = 0;
        surface.overlay_mode = 0;
        // Margins computed for the previous picture must go, because centred keeps the current
        // value when picture and screen are equal in size.
        if (!settings.left_margin_given) settings.left_margin = 0;
        if (!settings.top_margin_given) settings.top_margin = 0;

        // A reader may set these fields only when its file calls for them, so they start from
        // defaults and carry nothing over from the previous file.
        image_header.map_count = 0;
        image_header.palette_source = 0;
        image_header.needs_planar = 0;
        image_header.mac_header = 0;
        image_header.load_palette_early = 1;
        if (!settings.screen_restored) image_header.first_image = 1;
        end_temporary_16_color();
        set_plane_mode(0);
        if (settings.color256 || settings.locked_index_16) screen_mode.dac_palette = 1;

        // A name longer than the filespec holds cannot be opened.
        if (name == nullptr || !set_text(settings.file_spec, name)) return CANT_OPEN;
        choose_reader(name);
        ByteSource bytes;
        int16_t dos_handle = -1;
        if (memory != nullptr) {
            bytes = *memory;
        } else {
            uint16_t handle = 0;
            if (pc::dos::open(name, pc::dos::kOpenRead, handle) != 0) return CANT_OPEN;
            // The handle is kept in image_header so that release_resources can close it. For bytes
            // from memory dos_handle stays -1 and there is nothing to close.
            image_header.file_handle = dos_handle = static_cast<int16_t>(handle);
            bytes = dos_byte_source(dos_handle);
        }
        DecodeContext ctx(bytes, dos_handle);
        // Without a put function the context keeps its own default output.
        if (rows != nullptr && rows->put != nullptr) ctx.output = *rows;
        status = show_opened(ctx, how, mode_number);
    }

    release_resources(RELEASE_DECODE_BUFFER | RELEASE_LZW_WORK | RELEASE_FILE);
    // A nonzero status covers positive values as well as errors, such as a key returned by a
    // decode. A preload that ends with 0 skips this and keeps its buffer for the SHOW_PRELOADED
    // call.
    if (how == SHOW_PRELOADED || status != 0) {
        release_resources(RELEASE_DECODE_BUFFER | RELEASE_LZW_WORK | RELEASE_COMMENT |
                          RELEASE_FILE | RELEASE_PICTURE_BUFFER);
    }
    // After a preload the locks stay as the run left them, so the SHOW_PRELOADED call that follows
    // starts with those its picture was decoded under.
    if (how != SHOW_PRELOAD) {
        settings.locked_index_256 = saved_256;
        settings.locked_index_16 = saved_16;
    }
    // place_margins may have halved or rounded the margins that were given, so the original values
    // return. Computed margins stay, because SHOW_PRELOADED reads them.
    if (how != SHOW_PRELOADED) {
        if (settings.left_margin_given) settings.left_margin = saved_left;
        if (settings.top_margin_given) settings.top_margin = saved_top;
    }
    image_header.first_image = 0;
    set_cursor(3, 0);
    set_plane_mode(0);
    return status;
}

}  // namespace

void place_margins() {
    const uint16_t sw = screen_mode.screen_width;
    const uint16_t sh = screen_mode.screen_height;
    const bool sixteen = sixteen_colors();
    if (!settings.left_margin_given) {
        settings.left_margin = centred(settings.left_margin, sw, image_header.width);
    }
    if (!settings.top_margin_given) {
        settings.top_margin = centred(settings.top_margin, sh, image_header.height);
    }
    // put_line doubles the rows of a 16-colour picture (y twice) but never
    // x: only the top margin is halved, the left one already centres the
    // doubled width.
    if (settings.double_size && sixteen) settings.top_margin = static_cast<int16_t>(settings.top_margin / 2);
    // One byte of a plane holds eight pixels, so the margin is rounded down to a multiple of 8:
    // 163 becomes 160.
    if (sixteen) settings.left_margin = static_cast<int16_t>(settings.left_margin - settings.left_margin % 8);
    // A buffered picture keeps the origin of 0 that show gave it, since its buffer holds only the
    // visible area. Its margins matter later, when it is copied to the screen.
    if (!surface.buffered) {
        image_header.origin_x = static_cast<uint16_t>(settings.left_margin);
        image_header.origin_y = static_cast<uint16_t>(settings.top_margin);
    }
    screen_mode.left = settings.left_margin;
    screen_mode.top = settings.top_margin;
}

// The read buffer is sized against the free memory (the largest free
// block, as the menu shows it) and held as DOS paragraphs, not against the
// small near heap.
int16_t take_decode_buffer() {
    if (!work_areas.decode_buffer.empty()) return 0;
    const std::size_t available = std::size_t{largest_free_block()} * 16;
    // 5000 bytes are left for other use. With 20000 free the buffer gets 15000 bytes, which take
    // 938 paragraphs.
    if (available <= 5000) return NO_MEMORY;
    const std::size_t size = std::min<std::size_t>(available - 5000, kReadBufferMax);
    const uint16_t segment = alloc_paragraphs(static_cast<uint16_t>((size + 15) / 16));
    if (segment == 0) return NO_MEMORY;
    // The paragraphs only account for the memory while the bytes live in the vector, so the two
    // are set and released together.
    work_areas.decode_buffer_segment = segment;
    work_areas.decode_buffer.assign(size, 0);
    return 0;
}

void release_resources(uint16_t flags) {
    if (flags & RELEASE_DECODE_BUFFER) {
        free_block(work_areas.decode_buffer_segment);
        work_areas.decode_buffer.clear();
    }
    if (flags & RELEASE_LZW_WORK) release_near(work_areas.lzw_work);
    if (flags & RELEASE_COMMENT) release_near(work_areas.comment_buffer);
    if (flags & RELEASE_FAR_BLOCK) free_block(work_areas.far_block_segment);
    // Either file flag closes the file. Resetting the handle to NO_FILE keeps a later release from
    // closing a number that DOS has since given to another file.
    if ((flags & (RELEASE_FILE | RELEASE_FILE_TOO)) && image_header.file_handle != NO_FILE) {
        pc::dos::close(static_cast<uint16_t>(image_header.file_handle));
        image_header.file_handle = NO_FILE;
    }
    if (flags & RELEASE_PICTURE_BUFFER) {
        free_block(work_areas.picture_buffer_segment);
        work_areas.picture_buffer_size = 0;
        // The saved screen area has no flag of its own and goes with the picture buffer.
        free_block(work_areas.saved_area_segment);
    }
}

int16_t show_file(const char* name, int16_t how, int16_t mode_number) {
    return show(name, how, mode_number, nullptr, nullptr);
}

int16_t show_source(const char* name, ByteSource bytes, const RowOutput& rows, int16_t how,
                    int16_t mode_number) {
    // Both pointers stay valid for the whole call, because the objects behind them outlive it.
    return show(name, how, mode_number, &bytes, &rows);
}

// A buffered picture skips all of this, so a preload leaves the screen and the saved palette
// untouched.
void prepare_display(int16_t buffered) {
    if (buffered) return;
    // The restore point of the palette commands.
    palette_state.saved_palette = palette_state.current_palette;
    palette_state.saved_registers = palette_state.ega_registers;
    palette_state.grey_pixels = 0;
    if (image_header.load_palette_early) load_palette();
    // Such a picture leaves strips beside it that run on below the screen height, so the clearing
    // reaches down to its full height or to line_limit, whichever is less.
    if (image_header.width < screen_mode.screen_width &&
        image_header.height > screen_mode.screen_height) {
        clear_display(screen_mode.screen_width,
                      std::min(image_header.height, screen_mode.line_limit),
                      surface.dest_segment);
    }
    if (!settings.no_file_name) show_file_name(settings.file_spec.data());
}

namespace {

// The last text row of the screen in the current font.
int16_t last_text_row() {
    // A font height of 0 counts as 1 to keep the division valid. A 16-line font on 480 lines gives
    // row 29.
    const uint16_t height = std::max<uint16_t>(current_font.char_height, 1);
    return static_cast<int16_t>(screen_mode.screen_height / height - 1);
}

}  // namespace

void show_file_name(const char* name) {
    const std::string_view shown = base_name(name ? name : "");
    // Counted in columns of 8 pixels: a name of 12 characters on a 640 screen starts at (80 - 12)
    // / 2 = 34. The signed cast lets a name that is too long go negative, and it is then held at
    // column 0.
    const int column = (screen_mode.screen_width / 8 - static_cast<int>(shown.size())) / 2;
    draw_text(last_text_row(), static_cast<int16_t>(std::max(column, 0)), palette_state.text_fg,
              shown);
}

void error_message(int16_t code, const char* name, std::array<char, MESSAGE_SIZE>& out) {
    const std::string_view file = name ? name : "";
    std::string_view before, after;
    bool with_name = true;
    // Owns the text for NOT_VALID. after is only a view into it, so the string must live until the
    // message is assembled.
    std::string extension_text;
    switch (code) {
        case CANT_OPEN: before = "Can't open "; break;
        case NOT_VALID:
            extension_text = std::string(" is not a valid ") +
                             std::string(text_of(std::span<const char>(image_header.extension))) +
                             " file";
            after = extension_text;
            break;
        case FILE_ERROR: before = "File error in "; break;
        case OUTPUT_FULL: before = "Can't open output file, disk may be full"; with_name = false; break;
        case NO_MEMORY: before = "Not enough memory"; with_name = false; break;
        case SIZE_CONFLICT: before = "Image and screen sizes conflict in "; break;
        case MODE_NOT_SUPPORTED: before = "This mode not supported."; with_name = false; break;
        case NO_8514: before = "8514A interface not present."; with_name = false; break;
        default:
            // Codes outside the list get a text only below NO_8514 and only if the reader's traits
            // allow it; otherwise the message comes out empty.
            if (code < NO_8514 && image_header.traits.bad_code_message) {
                before = "Bad code in ";
            } else {
                with_name = false;
            }
            break;
    }
    // The name gets what the fixed texts leave of the buffer.
    const std::size_t room = MESSAGE_SIZE - 1 - before.size() - after.size();
    // A long name is cut rather than the text behind it. "Can't open " takes 11 characters, which
    // leaves 72 for the name.
    const std::string message = std::string(before) +
                                std::string(with_name ? file.substr(0, room) : "") +
                                std::string(after);
    set_text(out, message.substr(0, MESSAGE_SIZE - 1));
}

void report_error(int16_t code, const char* name) {
    if (!is_error(code)) return;
    std::array<char, MESSAGE_SIZE> message{};
    error_message(code, name, message);
    const std::string_view text = text_of(std::span<const char>(message));
    // Drawn text needs a font as well as a graphics mode; without either the message goes to the
    // console or the text screen.
    if (mode_selection.graphics_on && current_font.char_height != 0) {
        // The error may arise while output is directed at a picture buffer, so the message is
        // forced onto the screen and the destination is put back afterwards.
        const int16_t buffered = surface.buffered;
        const uint16_t segment = surface.dest_segment;
        surface.buffered = 0;
        surface.dest_segment = kWindowSegment;
        draw_text(last_text_row(), 0, palette_state.text_fg, text);
        surface.buffered = buffered;
        surface.dest_segment = segment;
    } else if (settings.return_to_caller) {
        console_line(text);
    } else {
        put_text(kMessageRow, 0, message_attribute(), text);
    }
}

}  // namespace kavo
