// What a reader learns from a picture file and where the show-one-file flow
// places the picture: one record for the whole run, set up again for every
// file. Mode selection and palette building read it as well as the readers.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/display/color_map.h"

namespace kavo {

constexpr int16_t NO_FILE = -1;  // file_handle when no file is open

// Reader indices that general code still asks about.
constexpr int16_t GIF_READER = 0;
constexpr int16_t TGA_READER = 7;
constexpr int16_t TIF_READER = 12;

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

}  // namespace kavo
