// sizemend: gives a GIF file's logical screen the size of its first image,
// for files the viewer refuses with "Image and screen sizes conflict in ".
// Only the screen width and height in the header change; the file is
// rewritten whole beside itself and put in place when complete.
#pragma once
#include <cstdint>

#include "pc/services/dos_stream.h"

namespace sizemend {

// What the walk through a GIF file found.
struct GifSizes {
    bool valid = false;  // a GIF signature and the blocks up to an image descriptor
    uint16_t screen_width = 0, screen_height = 0;
    uint16_t image_width = 0, image_height = 0;
};

// Reads a GIF file up to its first image descriptor: the header, the global
// colour table, then the blocks by their structure (an extension is its
// label and sub-blocks up to the zero length; 0x2C starts the image).
// Anything else, or an end before the descriptor, is not valid.
GifSizes find_first_image(pc::dos::ByteReader& in);

// The program's main: 0 when the file was corrected or was OK; 255 for the
// usage lines, a file that cannot be opened, one that is not a GIF file, or
// a failed write (then the file is as it was).
int run(int argc, char** argv);

}  // namespace sizemend
