#include "viewer/display/plane_words.h"

#include <cstring>

#include "viewer/runtime/little_endian.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVO_X86_VECTORS 1
#endif

namespace kavo {
namespace {

constexpr uint64_t kEachByte = 0x0101010101010101ull;
// Multiplying bits at 8j (j = 0..7) by this puts bit j at 63 - j: the top
// byte gathers them, byte 0's bit leftmost.
constexpr uint64_t kGatherBits = 0x8040201008040201ull;

uint32_t gather(uint64_t bits_at_8j) { return static_cast<uint32_t>((bits_at_8j * kGatherBits) >> 56); }

// Bit 7 - j: pixel j of the eight (pixel 0 in the low byte) is not `value`.
uint8_t pixels_other_than(uint64_t pixels, uint8_t value) {
    const uint64_t diff = pixels ^ (value * kEachByte);
    const uint64_t high = ((diff & (0x7F * kEachByte)) + 0x7F * kEachByte) | diff;
    return static_cast<uint8_t>(gather((high >> 7) & kEachByte));
}

uint32_t plane_bytes(uint64_t pixels) {
    return gather(pixels & kEachByte) | gather((pixels >> 1) & kEachByte) << 8 |
           gather((pixels >> 2) & kEachByte) << 16 | gather((pixels >> 3) & kEachByte) << 24;
}

// Addresses [from, to) eight pixels at a time in integer registers.
void pack_integers(const PlanarPixels& px, std::size_t from, std::size_t to, uint32_t* planes, uint8_t* masks) {
    for (std::size_t i = from; i < to; ++i) {
        planes[i] = plane_bytes(le64(px.colors + 8 * i));
        masks[i] = px.overlay ? pixels_other_than(le64(px.raw + 8 * i), px.transparent) : uint8_t{0xFF};
    }
}

#if defined(KAVO_X86_VECTORS)
// In the vector ways, each group of eight pixels is put in reverse order,
// so that a byte mask of the group has its first pixel in bit 7, and a
// 16-bit multiply by 2^(7 - p) lifts bit p of both bytes of a lane to their
// bit 7, where the byte mask picks it up. A group in both halves of a
// 128-bit lane, multiplied by planes 0 and 1 in the low half and 2 and 3
// in the high half, gives the address's word in two byte masks.

// Sixteen pixels, each group reversed.
__m128i reversed_groups(const uint8_t* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

uint32_t plane_word(__m128i group_twice) {
    const __m128i planes01 = _mm_setr_epi16(128, 128, 128, 128, 64, 64, 64, 64);
    const __m128i planes23 = _mm_setr_epi16(32, 32, 32, 32, 16, 16, 16, 16);
    const auto low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_mullo_epi16(group_twice, planes01)));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_mullo_epi16(group_twice, planes23)));
    return low | high << 16;
}

// Pixels that are not `transparent` in reversed groups, a byte a group.
unsigned opaque_bits(__m128i reversed, uint8_t transparent) {
    const __m128i t = _mm_set1_epi8(static_cast<char>(transparent));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(reversed, t)));
}

// Addresses [from, to), two at a time.
std::size_t pack_sse2(const PlanarPixels& px, std::size_t from, std::size_t to, uint32_t* planes, uint8_t* masks) {
    std::size_t i = from;
    for (; i + 2 <= to; i += 2) {
        const __m128i colors = reversed_groups(px.colors + 8 * i);
        planes[i] = plane_word(_mm_unpacklo_epi64(colors, colors));
        planes[i + 1] = plane_word(_mm_unpackhi_epi64(colors, colors));
        uint16_t seen = 0xFFFF;
        if (px.overlay) {
            const __m128i raw = px.raw == px.colors ? colors : reversed_groups(px.raw + 8 * i);
            seen = static_cast<uint16_t>(opaque_bits(raw, px.transparent));
        }
        std::memcpy(masks + i, &seen, sizeof seen);
    }
    return i;
}

// The word of the group that `spread` has in all four quarters (reversed):
// the planes come in the byte mask's four bytes.
[[gnu::target("avx2")]] uint32_t avx2_word(__m256i spread) {
    const __m256i planes = _mm256_setr_epi16(128, 128, 128, 128, 64, 64, 64, 64, 32, 32, 32, 32, 16, 16, 16, 16);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_mullo_epi16(spread, planes)));
}

// Thirty-two pixels, each group reversed.
[[gnu::target("avx2")]] __m256i avx2_reversed_groups(const uint8_t* at) {
    const __m256i each_reversed = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                                   7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), each_reversed);
}

// Addresses [from, to), four at a time.
[[gnu::target("avx2")]] std::size_t pack_avx2(const PlanarPixels& px, std::size_t from, std::size_t to,
                                              uint32_t* planes, uint8_t* masks) {
    std::size_t i = from;
    for (; i + 4 <= to; i += 4) {
        const __m256i colors = avx2_reversed_groups(px.colors + 8 * i);
        planes[i] = avx2_word(_mm256_permute4x64_epi64(colors, 0x00));
        planes[i + 1] = avx2_word(_mm256_permute4x64_epi64(colors, 0x55));
        planes[i + 2] = avx2_word(_mm256_permute4x64_epi64(colors, 0xAA));
        planes[i + 3] = avx2_word(_mm256_permute4x64_epi64(colors, 0xFF));
        uint32_t seen = 0xFFFFFFFFu;
        if (px.overlay) {
            const __m256i raw = px.raw == px.colors ? colors : avx2_reversed_groups(px.raw + 8 * i);
            const __m256i clear = _mm256_cmpeq_epi8(raw, _mm256_set1_epi8(static_cast<char>(px.transparent)));
            seen = ~static_cast<uint32_t>(_mm256_movemask_epi8(clear));
        }
        std::memcpy(masks + i, &seen, sizeof seen);
    }
    return i;
}
#endif

}  // namespace

bool pack_way_available(PackWay way) {
    switch (way) {
        case PackWay::kIntegers: return true;
#if defined(KAVO_X86_VECTORS)
        case PackWay::kSse2: return __builtin_cpu_supports("sse2");
        case PackWay::kAvx2: return __builtin_cpu_supports("avx2");
#endif
        default: return false;
    }
}

void pack_plane_words(const PlanarPixels& pixels, std::size_t addresses, uint32_t* planes, uint8_t* masks,
                      PackWay way) {
    std::size_t i = 0;
#if defined(KAVO_X86_VECTORS)
    // A vector way packs what is left over its width again with its last
    // full step, which ends at the last address (the words come out the
    // same the second time).
    const auto vector_way = [&](auto pack, std::size_t width) {
        if (addresses < width) return;
        i = pack(pixels, 0, addresses, planes, masks);
        if (i < addresses) i = pack(pixels, addresses - width, addresses, planes, masks);
    };
    if (way == PackWay::kAvx2 && pack_way_available(way)) {
        vector_way(pack_avx2, 4);
    } else if (way == PackWay::kSse2 && pack_way_available(way)) {
        vector_way(pack_sse2, 2);
    }
#endif
    pack_integers(pixels, i, addresses, planes, masks);
}

void pack_plane_words(const PlanarPixels& pixels, std::size_t addresses, uint32_t* planes, uint8_t* masks) {
    static const PackWay best = pack_way_available(PackWay::kAvx2)   ? PackWay::kAvx2
                                : pack_way_available(PackWay::kSse2) ? PackWay::kSse2
                                                                     : PackWay::kIntegers;
    pack_plane_words(pixels, addresses, planes, masks, best);
}

}  // namespace kavo
