// The GIF writer: the picture on the screen as a GIF87a file with a global
// colour table and one image, plain, interlaced, mirrored, upside down or
// rotated a quarter turn, compressed by its own variable-width LZW encoder.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

// Orientations.
constexpr int16_t GIF_NORMAL = 0;
constexpr int16_t GIF_COUNTER_CLOCKWISE = 1;
constexpr int16_t GIF_CLOCKWISE = 2;
constexpr int16_t GIF_UPSIDE_DOWN = 3;
constexpr int16_t GIF_MIRROR = 4;

constexpr uint16_t kGifBufferRequest = 10010;

// Saves the screen as a GIF file through the naming dialog. `name` is the
// picture's path without extension (it receives the output path). Always 0;
// the outcome is shown by writer_end.
int16_t write_gif(std::span<char> name, int16_t interlaced, int16_t orientation);

// ---- LZW encoder ----
//
// Dictionary: codes below the clear code stand for themselves; every entry
// from clear + 2 up to next_free - 1 extends an earlier code (its prefix) by
// one byte. The entries are found by (prefix, byte) in an open-addressed
// hash table, 0 when empty (entry codes are never 0), of 16384 slots: at
// most 3838 entries leave more than three quarters of them free, so a
// search seldom looks past the first slot. The near heap is charged the
// 20480 bytes of the encoder's dictionary block whatever the table's size
// here, so a save finds or misses memory as it always did.
constexpr uint16_t kGifMaxCodes = 4096;
constexpr uint16_t kGifMaxWidth = 12;
constexpr uint16_t kGifSubBlock = 254;  // data bytes in every full sub-block
constexpr std::size_t kGifHashSlots = 16384;
constexpr std::size_t kGifDictionaryBytes = 20480;

struct GifDictionary {
    std::array<uint32_t, kGifHashSlots> slots;
};

// Where the encoder's output buffer goes when it is written: 0, or -3 when
// the bytes could not all be written.
using GifSink = int16_t (*)(std::span<const uint8_t> bytes);

struct GifEncoder {
    GifDictionary* dictionary = nullptr;
    uint16_t code_size = 0;      // LZW minimum code size m
    uint16_t clear_code = 0;     // 2^m
    uint16_t end_code = 0;       // 2^m + 1
    uint16_t next_free = 0;
    uint16_t width = 0;          // current code width
    uint16_t width_limit = 0;    // next_free at which the width grows
    uint16_t packing_width = 0;  // width the next code is packed in (one code late)
    uint16_t prefix = 0;
    bool first_pixel = true;
    // Packing into sub-blocks.
    uint32_t accumulator = 0;
    uint16_t bits_held = 0;
    uint16_t countdown = 0;          // bytes left in the current sub-block
    std::size_t length_byte_at = 0;  // buffer position of its length byte
    // Output buffer.
    std::span<uint8_t> buffer;
    std::size_t count = 0;
    GifSink sink = nullptr;
    int16_t status = 0;              // 0, or -3 after a failed write
};

extern GifEncoder gif_encoder;

// Sets the encoder up for a new code stream of minimum code size m into
// `buffer` (at least 300 + 256 bytes), written through `sink`, and opens the
// first sub-block with the clear code.
void gif_encode_begin(GifDictionary& dictionary, uint16_t code_size, std::span<uint8_t> buffer,
                      GifSink sink);
// Encodes pixels, each ANDed with mask.
void gif_encode_pixels(std::span<const uint8_t> pixels, uint8_t mask);
// Ends the code stream, the sub-blocks and the file (terminator and ";"),
// and writes the buffer out. 0 or -3.
int16_t gif_encode_end();

void lzw_reset(uint16_t code_size);
void emit_code(uint16_t code);
int16_t flush_output(bool force);

// The order in which rows go out: plain 0, 1, 2 ...; interlaced in the four
// passes (every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1). Returns the row of position i (0 <= i < height).
uint16_t gif_output_row(uint16_t i, uint16_t height, bool interlaced);

}  // namespace kavo
