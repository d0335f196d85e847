// giflib on bytes in memory, for the GIF benchmarks: decoding a file to its
// first image's raster and writing a file into a vector.
#pragma once
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kavo::bench {

struct GifMemory {
    const std::vector<uint8_t>* bytes;
    size_t offset = 0;
};

inline int read_gif_memory(GifFileType* gif, GifByteType* dst, int n) {
    auto* m = static_cast<GifMemory*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), m->bytes->size() - m->offset);
    std::memcpy(dst, m->bytes->data() + m->offset, take);
    m->offset += take;
    return static_cast<int>(take);
}

inline int write_gif_memory(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// Decodes the file with DGifSlurp (interlaced images come out in display
// order). With `raster`, the first image's pixels are copied there; without,
// nothing is copied, so that a timed run does only the decode. False when
// giflib found no image.
inline bool giflib_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* raster) {
    GifMemory m{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&m, read_gif_memory, &error);
    if (gif == nullptr) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok && raster) {
        const SavedImage& s = gif->SavedImages[0];
        raster->assign(s.RasterBits, s.RasterBits + size_t(s.ImageDesc.Width) * size_t(s.ImageDesc.Height));
    }
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace kavo::bench
