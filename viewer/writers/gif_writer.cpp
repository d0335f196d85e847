#include "viewer/writers/gif_writer.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

#include "pc/services/dos.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

GifEncoder gif_encoder;

// ---- LZW encoder ----

namespace {

constexpr uint8_t kProvisionalLength = kGifSubBlock;
constexpr std::size_t kFlushMargin = 300;  // flush when less than this is left in the buffer

void append_raw(uint8_t byte) {
    GifEncoder& e = gif_encoder;
    if (e.count < e.buffer.size()) {
        e.buffer[e.count++] = byte;
    } else {
        e.status = WRITE_DISK_FULL;  // cannot happen with a buffer of the size asked for
    }
}

void start_sub_block() {
    GifEncoder& e = gif_encoder;
    e.length_byte_at = e.count;
    append_raw(kProvisionalLength);
    e.countdown = kGifSubBlock;
}

// One byte of image data; a completed sub-block may send the buffer to the
// file, and the next sub-block begins with a provisional length byte.
void append_data(uint8_t byte) {
    GifEncoder& e = gif_encoder;
    append_raw(byte);
    if (--e.countdown == 0) {
        flush_output(false);
        start_sub_block();
    }
}

}  // namespace

void lzw_reset(uint16_t code_size) {
    GifEncoder& e = gif_encoder;
    GifDictionary& d = *e.dictionary;
    e.code_size = code_size;
    e.width = static_cast<uint16_t>(code_size + 1);
    e.clear_code = static_cast<uint16_t>(1u << code_size);
    e.end_code = static_cast<uint16_t>(e.clear_code + 1);
    e.next_free = static_cast<uint16_t>(e.clear_code + 2);
    e.width_limit = static_cast<uint16_t>(2 * e.clear_code);
    d.slots.fill(0);
}

namespace {

// ---- Codes into sub-blocks ----

// Where the next data byte goes, and how many the sub-block still takes.
struct SubBlockPlace {
    uint8_t* out;
    int32_t countdown;
};

// The sub-block ending before `place.out - past` (past = -countdown bytes,
// written after its end) is complete: it may send the buffer to the file,
// and the next one begins with a provisional length byte, ahead of the
// bytes that went past.
[[gnu::noinline]] SubBlockPlace next_sub_block(SubBlockPlace place) {
    GifEncoder& e = gif_encoder;
    const auto past = static_cast<std::size_t>(-place.countdown);
    std::array<uint8_t, 2> carried{};
    std::copy(place.out - past, place.out, carried.begin());
    e.count = static_cast<std::size_t>(place.out - e.buffer.data()) - past;
    flush_output(false);
    start_sub_block();
    uint8_t* const out = std::copy_n(carried.begin(), past, e.buffer.data() + e.count);
    return {out, static_cast<int32_t>(e.countdown - past)};
}

// The packing state held in locals while a row is encoded: codes gather in
// `accumulator_` and every whole byte goes at once into the current
// sub-block; a code never leaves more than two whole bytes.
class CodePacker {
public:
    CodePacker()
        : place_{gif_encoder.buffer.data() + gif_encoder.count, gif_encoder.countdown},
          accumulator_(gif_encoder.accumulator),
          bits_held_(gif_encoder.bits_held),
          packing_width_(gif_encoder.packing_width) {}
    CodePacker(const CodePacker&) = delete;
    CodePacker& operator=(const CodePacker&) = delete;
    ~CodePacker() {
        GifEncoder& e = gif_encoder;
        e.count = static_cast<std::size_t>(place_.out - e.buffer.data());
        e.accumulator = accumulator_;
        e.bits_held = static_cast<uint16_t>(bits_held_);
        e.countdown = static_cast<uint16_t>(place_.countdown);
        e.packing_width = static_cast<uint16_t>(packing_width_);
    }

    // Packs `code` in the width in force one code ago; `width` is the width
    // now, which the code after this one is packed in (a decoder adds its
    // table entry one code later than the encoder).
    void put(uint32_t code, uint32_t width) {
        accumulator_ |= (code & ((1u << packing_width_) - 1)) << bits_held_;
        bits_held_ += packing_width_;
        packing_width_ = width;
        // Three bytes are stored whatever their number: the buffer always
        // has room past the sub-block (see kFlushMargin).
        place_.out[0] = static_cast<uint8_t>(accumulator_);
        place_.out[1] = static_cast<uint8_t>(accumulator_ >> 8);
        place_.out[2] = static_cast<uint8_t>(accumulator_ >> 16);
        const uint32_t whole = bits_held_ >> 3;
        place_.out += whole;
        accumulator_ >>= 8 * whole;
        bits_held_ &= 7;
        place_.countdown -= static_cast<int32_t>(whole);
        if (place_.countdown <= 0) place_ = next_sub_block(place_);
    }

private:
    SubBlockPlace place_;
    uint32_t accumulator_;
    uint32_t bits_held_;
    uint32_t packing_width_;
};

// ---- The string table ----
//
// A slot holds code << 20 | prefix << 8 | byte. The string extending
// `prefix` by `byte` starts its search at 2 * prefix ^ spread(byte): the
// next slot follows from a slot's contents in a few instructions, and one
// byte's strings of different prefixes all start at different slots.

constexpr unsigned kCodeBits = 12;
constexpr uint32_t kKeyBits = kCodeBits + 8;
constexpr uint32_t kKeyMask = (1u << kKeyBits) - 1;
constexpr uint32_t kSlotMask = kGifHashSlots - 1;
static_assert((kGifHashSlots & kSlotMask) == 0 && kGifHashSlots >= 2u << kCodeBits,
              "home_slot needs no mask: both of its terms are below the slot count");

// A fixed pseudo-random slot number for every byte value.
constexpr std::array<uint16_t, 256> kByteSpread = [] {
    std::array<uint16_t, 256> t{};
    uint32_t x = 0x2545F491u;
    for (auto& v : t) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint16_t>(x & kSlotMask);
    }
    return t;
}();

constexpr std::size_t home_slot(uint32_t prefix, uint8_t byte) { return (prefix << 1) ^ kByteSpread[byte]; }

}  // namespace

void emit_code(uint16_t code) {
    CodePacker packer;
    packer.put(code, gif_encoder.width);
}

int16_t flush_output(bool force) {
    GifEncoder& e = gif_encoder;
    const bool nearly_full = e.count + kFlushMargin >= e.buffer.size();
    if (!force && !nearly_full) return e.status;
    if (e.status == 0 && e.sink != nullptr &&
        e.sink(std::span<const uint8_t>(e.buffer.data(), e.count)) < 0) {
        e.status = WRITE_DISK_FULL;
    }
    e.count = 0;  // after a failure the rest is dropped; the save ends after this row
    return e.status;
}

void gif_encode_begin(GifDictionary& dictionary, uint16_t code_size, std::span<uint8_t> buffer,
                      GifSink sink) {
    GifEncoder& e = gif_encoder;
    e = GifEncoder{};
    e.dictionary = &dictionary;
    e.buffer = buffer;
    e.sink = sink;
    lzw_reset(code_size);
    start_sub_block();
    e.packing_width = e.width;
    e.first_pixel = true;
    emit_code(e.clear_code);
}

void gif_encode_pixels(std::span<const uint8_t> pixels, uint8_t mask) {
    GifEncoder& e = gif_encoder;
    auto it = pixels.begin();
    if (it == pixels.end()) return;
    if (e.first_pixel) {
        e.prefix = static_cast<uint8_t>(*it++ & mask);
        e.first_pixel = false;
    }
    uint32_t* const slots = e.dictionary->slots.data();
    CodePacker packer;
    // The string so far, the next free code and the width stay in registers
    // between the codes written out.
    uint32_t prefix = e.prefix;
    uint32_t next_free = e.next_free;
    uint32_t width = e.width;
    uint32_t width_limit = e.width_limit;
    for (; it != pixels.end(); ++it) {
        const auto c = static_cast<uint8_t>(*it & mask);
        // The longest string so far extended by c, or a new entry for it
        // (linear probing from the home slot).
        const uint32_t key = prefix << 8 | c;
        std::size_t slot = home_slot(prefix, c);
        uint32_t entry;
        while ((entry = slots[slot]) != 0 && (entry & kKeyMask) != key) {
            slot = (slot + 1) & kSlotMask;
        }
        if (entry != 0) {
            prefix = entry >> kKeyBits;
            continue;
        }
        slots[slot] = next_free << kKeyBits | key;
        packer.put(prefix, width);
        prefix = c;
        if (++next_free != width_limit) continue;
        if (width < kGifMaxWidth) {
            ++width;
            width_limit *= 2;
        } else {
            // The table is full: it starts again after a clear code.
            lzw_reset(e.code_size);
            packer.put(e.clear_code, e.width);
            next_free = e.next_free;
            width = e.width;
            width_limit = e.width_limit;
        }
    }
    e.prefix = static_cast<uint16_t>(prefix);
    e.next_free = static_cast<uint16_t>(next_free);
    e.width = static_cast<uint16_t>(width);
    e.width_limit = static_cast<uint16_t>(width_limit);
}

int16_t gif_encode_end() {
    GifEncoder& e = gif_encoder;
    if (!e.first_pixel) emit_code(e.prefix);
    emit_code(e.end_code);
    const uint16_t end_bits_left = e.bits_held;
    const uint16_t pad_width = e.packing_width;
    emit_code(0);  // pushes the end code's last bits out
    if (end_bits_left > 0 && end_bits_left + pad_width < 8) {
        append_data(static_cast<uint8_t>(e.accumulator));
    }
    if (e.countdown == kGifSubBlock) {
        // The data ended with a full sub-block: no empty sub-block follows,
        // since a zero length byte would already be the terminator and the
        // next zero a stray byte where the trailer belongs.
        e.count = e.length_byte_at;
    } else {
        e.buffer[e.length_byte_at] = static_cast<uint8_t>(kGifSubBlock - e.countdown);
    }
    append_raw(0x00);  // block terminator
    append_raw(';');   // trailer
    return flush_output(true);
}

uint16_t gif_output_row(uint16_t i, uint16_t height, bool interlaced) {
    if (!interlaced) return i;
    static constexpr std::array<std::pair<uint16_t, uint16_t>, 4> kPasses{
        {{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto& [start, step] : kPasses) {
        uint16_t rows = 0;
        if (start < height) rows = static_cast<uint16_t>((height - start + step - 1) / step);
        if (i < rows) return static_cast<uint16_t>(start + i * step);
        i = static_cast<uint16_t>(i - rows);
    }
    return i;
}

// ---- The writer ----

namespace {

int16_t file_sink(std::span<const uint8_t> bytes) { return write_output(bytes); }

bool rotated(int16_t orientation) {
    return orientation == GIF_COUNTER_CLOCKWISE || orientation == GIF_CLOCKWISE;
}

// The packed 16-colour layout cannot be read down a column or mirrored
// here, and a hi-colour screen has no palette to write.
bool layout_refused(int16_t orientation) {
    const bool packed = !settings.color256 && surface.packed16;
    if (packed && (rotated(orientation) || orientation == GIF_MIRROR)) return true;
    return hi_colour_screen();
}

struct GifShape {
    uint16_t colors = 0;     // n
    uint16_t bits = 0;       // b: 2^b >= n
    uint16_t width = 0;      // of the file
    uint16_t height = 0;
};

GifShape gif_shape(int16_t orientation) {
    GifShape s;
    uint16_t n = settings.color256 ? 256 : 16;
    // A count of 0 is not known: the screen's colours are written. One
    // colour is written as two.
    if (image_header.color_count != 0) n = std::min(n, image_header.color_count);
    s.colors = std::max<uint16_t>(n, 2);
    s.bits = 1;
    while ((1u << s.bits) < s.colors) ++s.bits;
    const auto [w, h] = saved_area();
    s.width = rotated(orientation) ? h : w;
    s.height = rotated(orientation) ? w : h;
    return s;
}

// The colours of the file: the screen index each file index stands for,
// and the palette that is loaded. A file decodes to exactly the screen.
struct GifColors {
    std::array<uint8_t, 256> file_index{};  // screen index -> file index
    ColorMap palette{};
    uint16_t bits = 1;
    uint8_t mask = 1;
};

// Header, global colour table, image descriptor and code size, straight to
// the file. 0, or -4 when they cannot all be written.
int16_t write_gif_header(const GifShape& s, const GifColors& colors, int16_t interlaced) {
    std::array<uint8_t, 13> header{'G', 'I', 'F', '8', '7', 'a'};
    put_le16(header, 6, s.width);
    put_le16(header, 8, s.height);
    // Every file carries its colour table, also with two colours: without
    // one, standard decoders refuse the file or show it all black.
    header[10] = static_cast<uint8_t>(0x90 + (colors.bits - 1));
    if (write_output(header) < 0) return WRITE_CANT_OPEN;

    std::array<uint8_t, 3 * 256> table{};
    const std::size_t entries = std::size_t{1} << colors.bits;
    for (std::size_t i = 0; i < entries; ++i) {
        table[3 * i] = colors.palette[i].red;
        table[3 * i + 1] = colors.palette[i].green;
        table[3 * i + 2] = colors.palette[i].blue;
    }
    if (write_output(std::span<const uint8_t>(table).first(3 * entries)) < 0) return WRITE_CANT_OPEN;

    std::array<uint8_t, 11> descriptor{','};
    put_le16(descriptor, 5, s.width);
    put_le16(descriptor, 7, s.height);
    descriptor[9] = static_cast<uint8_t>((colors.bits - 1) | (interlaced ? 0x40 : 0));
    descriptor[10] = static_cast<uint8_t>(colors.bits == 1 ? 2 : colors.bits);
    if (write_output(descriptor) < 0) return WRITE_CANT_OPEN;
    return 0;
}

// Output row r of the file, read back from the screen into `row`.
void read_output_row(uint16_t r, const GifShape& s, int16_t orientation, std::span<uint8_t> row) {
    const auto left = static_cast<uint16_t>(settings.left_margin);
    const auto top = static_cast<uint16_t>(settings.top_margin);
    uint16_t y = static_cast<uint16_t>(top + r);
    uint16_t x = left;
    int16_t direction = ALONG_ROW;
    switch (orientation) {
        case GIF_COUNTER_CLOCKWISE:
            x = static_cast<uint16_t>(left + (s.height - 1 - r));
            y = top;
            direction = DOWN_COLUMN;
            break;
        case GIF_CLOCKWISE:
            x = static_cast<uint16_t>(left + r);
            y = top;
            direction = DOWN_COLUMN;
            break;
        case GIF_UPSIDE_DOWN: y = static_cast<uint16_t>(top + (s.height - 1 - r)); break;
        default: break;
    }
    read_index_pixels(y, x, direction, static_cast<uint16_t>(row.size()), row);
    if (orientation == GIF_CLOCKWISE || orientation == GIF_MIRROR) std::reverse(row.begin(), row.end());
}

// Which screen indices the saved area holds.
std::array<bool, 256> indices_on_screen(const GifShape& s, int16_t orientation) {
    std::array<bool, 256> used{};
    const auto row = std::span<uint8_t>(surface.line_buffer).first(std::min<std::size_t>(s.width, kLineBufferSize));
    for (uint16_t r = 0; r < s.height; ++r) {
        read_output_row(r, s, orientation, row);
        for (const uint8_t p : row) used[p] = true;
    }
    return used;
}

// A two-colour picture keeps its one-bit file when the screen holds only
// the two indices its colours were shown with; otherwise the file takes
// the loaded palette as it is, deep enough for every index on the screen
// (an overlay may have added indices beyond the picture's colour count).
GifColors gif_colors(const GifShape& s, int16_t orientation) {
    GifColors c;
    const ColorMap loaded = screen_colors();
    const std::array<bool, 256> used = indices_on_screen(s, orientation);
    const uint8_t first = surface.translate_table[0];
    const uint8_t second = surface.translate_table[1];
    bool two_indices = s.colors == 2 && first != second;
    for (std::size_t i = 0; i < used.size() && two_indices; ++i) {
        if (used[i] && i != first && i != second) two_indices = false;
    }
    if (two_indices) {
        c.file_index[first] = 0;
        c.file_index[second] = 1;
        c.palette[0] = loaded[first];
        c.palette[1] = loaded[second];
        c.bits = 1;
    } else {
        std::iota(c.file_index.begin(), c.file_index.end(), uint8_t{0});
        c.palette = loaded;
        std::size_t highest = 0;
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (used[i]) highest = i;
        }
        c.bits = std::max<uint16_t>(s.bits, 1);
        while ((std::size_t{1} << c.bits) <= highest) ++c.bits;
    }
    c.mask = static_cast<uint8_t>((1u << c.bits) - 1);
    return c;
}

int16_t write_gif_file(int16_t interlaced, int16_t orientation, GifDictionary& dictionary) {
    const GifShape s = gif_shape(orientation);
    const GifColors colors = gif_colors(s, orientation);
    if (const int16_t r = write_gif_header(s, colors, interlaced); is_error(r)) return r;
    gif_encode_begin(dictionary, colors.bits == 1 ? 2 : colors.bits, writer.buffer, file_sink);
    const auto row = std::span<uint8_t>(surface.line_buffer).first(std::min<std::size_t>(s.width, kLineBufferSize));
    for (uint16_t i = 0; i < s.height && gif_encoder.status == 0; ++i) {
        read_output_row(gif_output_row(i, s.height, interlaced != 0), s, orientation, row);
        for (uint8_t& p : row) p = colors.file_index[p];
        gif_encode_pixels(row, colors.mask);
    }
    if (is_error(gif_encoder.status)) return gif_encoder.status;
    return gif_encode_end();
}

}  // namespace

int16_t write_gif(std::span<char> name, int16_t interlaced, int16_t orientation) {
    writer_release();
    const WorkArea<GifDictionary> dictionary(1, kGifDictionaryBytes);
    if (dictionary.get() == nullptr) return 0;
    if (orientation < GIF_NORMAL || orientation > GIF_MIRROR) orientation = GIF_NORMAL;

    // Decided before anything is asked or created, so no stub file is left.
    if (layout_refused(orientation)) {
        refuse_save(name.data());
        return 0;
    }
    if (!begin_save(name, EXT_GIF, kGifBufferRequest)) return 0;
    write_and_end(name.data(), EXT_GIF,
                  [&] { return write_gif_file(interlaced, orientation, *dictionary.get()); });
    return 0;
}

}  // namespace kavo
