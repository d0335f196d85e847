// What a reader learns from a picture file and where the show-one-file flow
// places the picture: one record for the whole run, set up again for every
// file. Mode selection and palette building read it as well as the readers.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/display/color_map.h"

namespace kavo {

constexpr int16_t NO_FILE = -1;  // file_handle when no file is open

// What general code asks about the reader of the current file, instead of
// its index. A reader's descriptor (viewer/readers/reader_table.h) holds its
// traits; choosing the reader copies them here.
struct ReaderTraits {
    bool lzw_work = false;          // decodes through the LZW work area (taken before phase 1)
    bool bad_code_message = false;  // codes below -8 read "Bad code in " + name
    bool swaps_background = false;  // the file's background colour moves to index 0 (unless /P)
    bool palette_limited_to_file = false;  // the palette holds the file's colours only
    bool expand_command = false;    // the viewing loop offers 'E' (write an expanded copy)
    bool needs_planar = false;      // always writes display planes itself (ImageHeader.needs_planar)
    bool draws_on_screen = false;   // its decode draws more than rows (saved areas, text,
                                    // palette changes): the reader kit shows it on a screen
};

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
    ReaderTraits traits{};               // the traits of that reader (set with reader_index)
    std::array<char, 4> extension{};     // characters after the last ".", at most 3
    uint16_t origin_x = 0, origin_y = 0; // position of the picture's top-left pixel
    int16_t first_image = 0;             // the first image of the file is being set up
    int16_t load_palette_early = 1;      // prepare_display loads the palette
};

extern ImageHeader image_header;

}  // namespace kavo
