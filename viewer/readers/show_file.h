// The show-one-file flow: the reader contract, the messages of the status
// codes, and the work areas that are taken per picture and freed by flag
// bits. What a reader learns from a file is the ImageHeader record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"

namespace kavo {

// Reader contract: phase 0 reads the header into image_header and draws
// nothing; phase 1 calls prepare_display once, then put_line for every row,
// polls the keyboard after each row and returns 27 on Esc.
using ReadPicture = int16_t (*)(int16_t phase, uint16_t dest_segment, int16_t buffered);

// The reader table, searched in order by the first two characters of the
// upper-cased extension; the first match wins. `sets_index` is the reader
// index the match selects (IFF selects the LBM reader, FRA the GIF reader).
struct ReaderEntry {
    std::array<char, 4> extension;
    int16_t sets_index;
    ReadPicture read_picture;
};
constexpr int16_t READER_COUNT = 14;
extern std::array<ReaderEntry, READER_COUNT> reader_table;

// Stands in for a reader that is not part of this build: every file is "not valid".
int16_t reader_not_built(int16_t phase, uint16_t dest_segment, int16_t buffered);

// Picks the reader for `name` by its extension and stores it in
// image_header (extension, reader_index). No match keeps reader_index.
void choose_reader(const char* name);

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
// The vectors' sizes are reserved from the program's near heap
// (pc::dos::near_reserve) while they are held; release_resources gives
// them back.
struct WorkAreas {
    std::vector<uint8_t> decode_buffer;     // read buffer, min(free - 5000, 32767) bytes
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
void release_resources(uint16_t flags);

// how: 0 show, 1 decode into the picture buffer, 2 show the picture buffer,
// 3 header only, 4 next larger mode, 5 next smaller mode. mode_number 1..10
// selects 256-colour entry n-1, 11..20 16-colour entry n-11, 0 = by settings.
int16_t show_file(const char* name, int16_t how, int16_t mode_number);

// Places the picture on the screen in use: the margins not given centre it
// (halved for a picture shown at twice its size; in 16-colour modes the
// left one on a byte boundary), and they become its origin and the
// ScreenMode's left and top.
void place_margins();

void prepare_display(int16_t buffered);
void show_file_name(const char* name);

// Shows the message of a negative code (nothing for 0 or positive codes).
void report_error(int16_t code, const char* name);
// The message text of a code, as report_error shows it (at most 83 characters).
constexpr std::size_t MESSAGE_SIZE = 84;
void error_message(int16_t code, const char* name, std::array<char, MESSAGE_SIZE>& out);

}  // namespace kavo
