// The show-one-file flow: the file is opened, its reader (reader_table.h)
// reads the header, the mode is chosen and set, the palette built, the
// picture placed, and the reader decodes (decode_context.h has the reader
// contract). Also the messages of the status codes, and the work areas that
// are taken per picture and freed by flag bits. What a reader learns from a
// file is the ImageHeader record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/readers/decode_context.h"
#include "viewer/readers/reader_table.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"

namespace kavo {

// The viewing loop, for a reader that stops between the images of a file
// (the GIF wait mode): it runs on the picture drawn so far and returns the
// loop's result (13, Enter: go on). The viewing layer installs it at
// start-up; without it readers do not stop.
using ViewingLoop = int16_t (*)(const char* file_name, uint16_t picture_width);
extern ViewingLoop viewing_loop;

// Set while the viewing loop shows its picture again ('1', '2', '+', '-'),
// so that a reader can tell a redisplay from a fresh picture.
extern int16_t redisplay_running;

// The viewing loop's Targa expansion is redisplaying the picture: the mode
// and palette on the screen stay as they are.
extern int16_t targa_expansion_running;

// Work areas taken per picture. An empty vector or a zero segment is "none".
// The sizes of the LZW and comment areas are reserved from the program's
// near heap (reserve_near) while they are held, the read buffer's as DOS
// paragraphs; release_resources gives them back.
struct WorkAreas {
    std::vector<uint8_t> decode_buffer;     // read buffer, min(free - 5000, 32767) bytes
    uint16_t decode_buffer_segment = 0;     // the paragraphs that stand for it
    std::vector<uint8_t> lzw_work;          // 16500 bytes for GIF and LZW TIFF
    std::vector<uint8_t> comment_buffer;    // the GIF reader's comment text
    uint16_t far_block_segment = 0;         // a far work block (DOS paragraphs)
    uint16_t picture_buffer_segment = 0;    // preloaded picture (DOS paragraphs)
    uint32_t picture_buffer_size = 0;       // bytes
    uint16_t saved_area_segment = 0;        // the GIF reader's saved screen area
};
extern WorkAreas work_areas;

constexpr uint16_t LZW_WORK_SIZE = 16500;

// release_resources flag bits.
constexpr uint16_t RELEASE_DECODE_BUFFER = 0x01;
constexpr uint16_t RELEASE_LZW_WORK = 0x04;
constexpr uint16_t RELEASE_COMMENT = 0x08;
constexpr uint16_t RELEASE_FAR_BLOCK = 0x10;
constexpr uint16_t RELEASE_FILE = 0x20;
constexpr uint16_t RELEASE_FILE_TOO = 0x40;
constexpr uint16_t RELEASE_PICTURE_BUFFER = 0x80;
// Everything but the far work block (after a viewing command or a save).
constexpr uint16_t RELEASE_ALL_BUT_FAR_BLOCK = 0xEF;
constexpr uint16_t RELEASE_ALL = 0xFF;
void release_resources(uint16_t flags);

// show_file's `how`.
constexpr int16_t SHOW_ON_SCREEN = 0;     // decode onto the screen
constexpr int16_t SHOW_PRELOAD = 1;       // decode into the picture buffer in DOS memory
constexpr int16_t SHOW_PRELOADED = 2;     // show the picture buffer
constexpr int16_t SHOW_HEADER_ONLY = 3;   // read the header and build the palette only
constexpr int16_t SHOW_LARGER_MODE = 4;   // show again in the next larger mode of the list
constexpr int16_t SHOW_SMALLER_MODE = 5;  // show again in the next smaller mode

// Shows the picture file `name` as `how` says. mode_number 1..10 selects
// 256-colour entry n-1, 11..20 16-colour entry n-11, 0 = by settings.
int16_t show_file(const char* name, int16_t how, int16_t mode_number);

// Places the picture on the screen in use: the margins not given centre it
// (halved for a picture shown at twice its size; in 16-colour modes the
// left one on a byte boundary), and they become its origin and the
// ScreenMode's left and top.
void place_margins();

// show_file on a file that is already open as `bytes` (the reader kit shows
// pictures from memory this way), its rows going to `rows` (the screen when
// it has no `put`). `name` stands for the file in file_spec and messages.
int16_t show_source(const char* name, ByteSource bytes, const RowOutput& rows, int16_t how,
                    int16_t mode_number);

// The framework's read buffer for a decode (min(free near heap - 5000,
// 32767) bytes, kept when held): 0 or NO_MEMORY.
int16_t take_decode_buffer();

void prepare_display(int16_t buffered);
void show_file_name(const char* name);

// Shows the message of a negative code (nothing for 0 or positive codes).
void report_error(int16_t code, const char* name);
// The message text of a code, as report_error shows it (at most 83 characters).
constexpr std::size_t MESSAGE_SIZE = 84;
void error_message(int16_t code, const char* name, std::array<char, MESSAGE_SIZE>& out);

}  // namespace kavo
