// The show-one-file flow: what a reader learns from a file, the reader
// contract, the status codes with their messages, and the work areas that
// are taken per picture and freed by flag bits.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/display/color_map.h"

namespace kavo {

// Status codes. 0 or positive = success (a positive value may be a key code).
constexpr int16_t CANT_OPEN = -1;           // "Can't open " + name
constexpr int16_t NOT_VALID = -2;           // name + " is not a valid " + ext + " file"
constexpr int16_t FILE_ERROR = -3;          // "File error in " + name
constexpr int16_t OUTPUT_FULL = -4;         // "Can't open output file, disk may be full"
constexpr int16_t NO_MEMORY = -5;           // "Not enough memory"
constexpr int16_t SIZE_CONFLICT = -6;       // "Image and screen sizes conflict in " + name
constexpr int16_t MODE_NOT_SUPPORTED = -7;  // "This mode not supported."
constexpr int16_t NO_8514 = -8;             // "8514A interface not present."
// Below -8: "Bad code in " + name for GIF files, an empty line otherwise.
// 27 (KEY_ESCAPE, viewer/menu/input.h) means the user pressed Esc: not an error.

constexpr int16_t NO_FILE = -1;  // file_handle when no file is open

struct ImageHeader {
    uint16_t width = 0, height = 0;      // picture size in pixels
    uint16_t color_count = 0;            // palette entries the picture uses
    int16_t palette_source = 0;          // 0 none, 1 file_palette, 2 merge into the screen's
    ColorMap file_palette{};             // staging palette, 8 bits per component
    int16_t map_count = 0;               // colour maps found
    int16_t mac_header = 0;              // a 128-byte header precedes the picture data
    int16_t needs_planar = 0;            // the reader writes display planes itself
    std::array<char, 80> description{};  // one-line description, e.g. "gray BIF image"
    int16_t file_handle = NO_FILE;       // the open picture file
    int16_t reader_index = 0;            // index into the reader table; kept between files
    std::array<char, 4> extension{};     // characters after the last ".", at most 3
    uint16_t origin_x = 0, origin_y = 0; // position of the picture's top-left pixel
    int16_t first_image = 0;             // the first image of the file is being set up
    int16_t load_palette_early = 1;      // prepare_display loads the palette
};

extern ImageHeader image_header;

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
constexpr int16_t GIF_READER = 0;
constexpr int16_t TGA_READER = 7;
constexpr int16_t TIF_READER = 12;
extern std::array<ReaderEntry, READER_COUNT> reader_table;

// Stands in for a reader that is not part of this build: every file is "not valid".
int16_t reader_not_built(int16_t phase, uint16_t dest_segment, int16_t buffered);

// Picks the reader for `name` by its extension and stores it in
// image_header (extension, reader_index). No match keeps reader_index.
void choose_reader(const char* name);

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

void prepare_display(int16_t buffered);
void show_file_name(const char* name);

// Shows the message of a negative code (nothing for 0 or positive codes).
void report_error(int16_t code, const char* name);
// The message text of a code, as report_error shows it (at most 83 characters).
constexpr std::size_t MESSAGE_SIZE = 84;
void error_message(int16_t code, const char* name, std::array<char, MESSAGE_SIZE>& out);

}  // namespace kavo
