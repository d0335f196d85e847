// Planar (16-colour) pixels as the four planes hold them: eight pixels to
// one address, plane p's byte of it in bits 8p..8p+7 of a word, pixel 0 in
// bit 7 of each plane byte. Used to write planar rows a whole address at a
// time instead of a pixel at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kavo {

// The pixels of one row piece, eight to an address.
struct PlanarPixels {
    const uint8_t* colors;  // the colour of each pixel (bits 0-3 count)
    const uint8_t* raw;     // the pixel as the picture gave it (tested for transparency)
    bool overlay;           // pixels of `transparent` leave the screen alone
    uint8_t transparent;
};

// The ways of packing, plainest first: all give the same words; the vector
// ones only where the processor has them.
enum class PackWay : uint8_t { kIntegers, kSse2, kAvx2 };
bool pack_way_available(PackWay way);

// Packs `addresses` groups of eight pixels: planes[i] gets group i's plane
// bytes and masks[i] the pixels it writes (all but the transparent ones;
// all eight without overlay), bit 7 for the group's first pixel. The
// fastest way this processor offers, or `way` (the integer way where the
// processor lacks it).
void pack_plane_words(const PlanarPixels& pixels, std::size_t addresses, uint32_t* planes, uint8_t* masks);
void pack_plane_words(const PlanarPixels& pixels, std::size_t addresses, uint32_t* planes, uint8_t* masks,
                      PackWay way);

}  // namespace kavo
